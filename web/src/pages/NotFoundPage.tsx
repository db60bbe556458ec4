import { LinkButton } from "../components/ui/Button";

export function NotFoundPage() {
  return (
    <div className="py-16 text-center">
      <p className="text-muted-foreground">Page not found</p>
      <LinkButton href="/projects" variant="outline" size="sm" className="mt-4">
        Projects
      </LinkButton>
    </div>
  );
}
