import { LinkButton } from "../components/ui/Button";
import { projectsHref } from "../lib/address";

export function NotFoundPage() {
  return (
    <div className="py-16 text-center">
      <p className="text-muted-foreground">Page not found</p>
      <LinkButton href={projectsHref()} variant="outline" size="sm" className="mt-4">
        Projects
      </LinkButton>
    </div>
  );
}
