import { ArrowLeft } from "lucide-react";
import { Button, LinkButton } from "./ui/Button";

/** "Back": with history to return to, one step back (the page as it was left); opened directly, `fallback`. */
export function BackButton({ fallback }: { fallback: string }) {
  const className = "-ml-3";
  if (window.history.length > 1)
    return (
      <Button variant="ghost" size="sm" className={className} onClick={() => window.history.back()}>
        <ArrowLeft className="size-4" aria-hidden />
        Back
      </Button>
    );
  return (
    <LinkButton href={fallback} variant="ghost" size="sm" className={className}>
      <ArrowLeft className="size-4" aria-hidden />
      Back
    </LinkButton>
  );
}
