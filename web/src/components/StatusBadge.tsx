import { Ban, CircleCheck, CircleStop, CircleX, LoaderCircle, type LucideIcon } from "lucide-react";
import { writtenAt } from "../api/embedded";
import { runningWhenWritten } from "../lib/format";
import { Badge, type BadgeStyle } from "./ui/Badge";

const runStatuses: Record<string, { label: string; tone: BadgeStyle; icon: LucideIcon; spin?: boolean }> = {
  running: { label: "Running", tone: "primary", icon: LoaderCircle, spin: true },
  completed: { label: "Completed", tone: "success", icon: CircleCheck },
  failed: { label: "Failed", tone: "destructive", icon: CircleX },
  aborted: { label: "Aborted", tone: "warning", icon: CircleStop },
  canceled: { label: "Canceled", tone: "secondary", icon: Ban },
};

export function RunStatusBadge({ status }: { status?: string }) {
  const text = status ?? "";
  const known = Object.hasOwn(runStatuses, text) ? runStatuses[text] : undefined;
  if (!known) return <Badge tone="secondary">{text}</Badge>;
  // A report is a picture of one moment: its running runs are not live.
  const written = writtenAt();
  if (text === "running" && written !== undefined)
    return <Badge tone="secondary">{runningWhenWritten(written)}</Badge>;
  const Icon = known.icon;
  return (
    <Badge tone={known.tone}>
      <Icon className={known.spin ? "size-3 animate-spin" : "size-3"} aria-hidden />
      {known.label}
    </Badge>
  );
}

const sweepTones: Record<string, BadgeStyle> = {
  running: "primary",
  completed: "success",
  failed: "destructive",
  stopped: "secondary",
};

export function SweepStatusBadge({ status }: { status?: string }) {
  const text = status ?? "";
  return <Badge tone={Object.hasOwn(sweepTones, text) ? sweepTones[text] : "primary"}>{text}</Badge>;
}
