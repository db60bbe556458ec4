import { useState } from "react";
import { Square } from "lucide-react";
import { Button } from "../../components/ui/Button";

/** Stop Sweep, which first asks to confirm with the sweep's name; disabled while a stop is pending. */
export function StopSweep({ name, pending, onStop }: { name: string; pending: boolean; onStop: () => void }) {
  const [asking, setAsking] = useState(false);
  if (!asking)
    return (
      <Button variant="outline" size="sm" onClick={() => setAsking(true)} disabled={pending}>
        <Square className="size-4" aria-hidden />
        Stop Sweep
      </Button>
    );
  return (
    <div role="alertdialog" aria-label="Stop the sweep" className="space-y-3 rounded-lg border bg-card p-3 text-sm shadow-sm sm:max-w-80">
      <p>
        Stop the sweep <strong className="wrap-anywhere">{name}</strong>? It is marked stopped in the log directory.
      </p>
      <div className="flex justify-end gap-2">
        <Button variant="ghost" size="sm" onClick={() => setAsking(false)}>
          Cancel
        </Button>
        <Button
          size="sm"
          onClick={() => {
            setAsking(false);
            onStop();
          }}
        >
          Stop
        </Button>
      </div>
    </div>
  );
}
