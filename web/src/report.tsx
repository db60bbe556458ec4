// The page `ovk report` writes: the report's runs, from the data the page carries, with no server.
import { StrictMode, useState } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { createMemoryRouter, RouterProvider } from "react-router";
import { Activity } from "lucide-react";
import "./index.css";
import { ErrorBoundary } from "./components/ErrorBoundary";
import { ReportPage } from "./pages/ReportPage";
import { newQueryClient } from "./queryClient";
import { reportData } from "./api/embedded";
import { prefillReport } from "./api/queries";

// The address of a file on disk means nothing to the pages: their choices live in memory.
const router = createMemoryRouter([
  {
    path: "*",
    element: (
      <div className="min-h-screen">
        <header className="border-b">
          <div className="mx-auto flex h-12 max-w-screen-2xl items-center gap-2 px-4 font-semibold sm:px-6">
            <Activity className="size-5 text-primary" aria-hidden />
            orvik
          </div>
        </header>
        <main className="mx-auto max-w-screen-2xl px-4 py-6 sm:px-6">
          <ErrorBoundary>
            <ReportPage />
          </ErrorBoundary>
        </main>
      </div>
    ),
  },
]);

function Report() {
  const [client] = useState(() => {
    const qc = newQueryClient();
    const data = reportData();
    if (data) prefillReport(qc, data);
    return qc;
  });
  return (
    <QueryClientProvider client={client}>
      <RouterProvider router={router} />
    </QueryClientProvider>
  );
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Report />
  </StrictMode>,
);
