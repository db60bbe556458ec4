import { writtenAt } from "../api/embedded";
import { formatAbsoluteTime, formatRelativeTime } from "../lib/format";

/** "6d ago" (in a report: before it was written), with the absolute time on hover; "-" without a time. */
export function RelativeTime({ at }: { at: string | null | undefined }) {
  if (!at) return <>-</>;
  return (
    <time dateTime={at} title={formatAbsoluteTime(at)}>
      {formatRelativeTime(at, writtenAt())}
    </time>
  );
}
