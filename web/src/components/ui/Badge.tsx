import type { HTMLAttributes } from "react";
import { cn } from "./cn";

export type BadgeStyle = "primary" | "success" | "destructive" | "warning" | "secondary" | "outline";

const styles: Record<BadgeStyle, string> = {
  primary: "border-transparent bg-primary/15 text-primary",
  success: "border-transparent bg-success/15 text-success",
  destructive: "border-transparent bg-destructive/15 text-destructive",
  warning: "border-transparent bg-warning/15 text-warning",
  secondary: "border-transparent bg-secondary text-secondary-foreground",
  outline: "text-foreground",
};

/** A small pill-shaped label. */
export function Badge({ tone = "secondary", className, ...props }: HTMLAttributes<HTMLSpanElement> & { tone?: BadgeStyle }) {
  return (
    <span
      className={cn(
        "inline-flex items-center gap-1 rounded-full border px-2 py-0.5 text-xs font-medium whitespace-nowrap",
        styles[tone],
        className,
      )}
      {...props}
    />
  );
}
