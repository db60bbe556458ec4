import { Activity } from "lucide-react";
import { Link, Outlet } from "react-router";

/** The header that stays at the top, and the page below it. */
export function Layout() {
  return (
    <div className="min-h-screen">
      <header className="sticky top-0 z-20 border-b bg-background/90 backdrop-blur">
        <div className="mx-auto flex h-12 max-w-screen-2xl items-center px-4 sm:px-6">
          <Link to="/projects" className="flex items-center gap-2 font-semibold">
            <Activity className="size-5 text-primary" aria-hidden />
            orvik
          </Link>
        </div>
      </header>
      <main className="mx-auto max-w-screen-2xl px-4 py-6 sm:px-6">
        <Outlet />
      </main>
    </div>
  );
}
