import { useEffect, useRef, useState } from "react";
import { Search } from "lucide-react";
import { useDebounced } from "../../hooks/useDebounced";
import { plural } from "../../lib/format";

/**
 * The runs filter: an expression the server evaluates. Typing settles for 300 ms before the filter
 * changes (Enter applies it at once); the server's complaint about a bad expression shows below.
 */
export function RunFilter({
  value,
  onChange,
  error,
  matching,
}: {
  value: string;
  onChange: (q: string) => void;
  error: string | null;
  /** How many runs match a non-empty filter; null while unknown. */
  matching: number | null;
}) {
  const [text, setText] = useState(value);
  const settled = useDebounced(text, 300);
  // The last filter this field asked for: a different value comes from elsewhere (back, a link).
  const sent = useRef(value);
  const apply = (q: string) => {
    if (q === sent.current) return;
    sent.current = q;
    onChange(q);
  };
  useEffect(() => apply(settled), [settled]);
  useEffect(() => {
    if (value === sent.current) return;
    sent.current = value;
    setText(value);
  }, [value]);

  return (
    <div className="min-w-0 flex-1 max-sm:basis-full">
      <label className="relative block">
        <span className="sr-only">Filter runs</span>
        <Search className="pointer-events-none absolute top-2.5 left-2.5 size-4 text-muted-foreground" aria-hidden />
        <input
          type="search"
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => e.key === "Enter" && apply(text)}
          placeholder="Filter: resnet, config.lr < 1e-3 and min(val/loss) < 0.2"
          spellCheck={false}
          aria-invalid={error !== null}
          data-testid="run-filter"
          className="h-9 w-full rounded-md border bg-card pr-3 pl-8 font-mono text-sm outline-none focus-visible:ring-2 focus-visible:ring-primary aria-[invalid=true]:border-destructive"
        />
      </label>
      {error !== null ? (
        <p role="alert" className="mt-1 font-mono text-xs text-destructive" data-testid="filter-error">
          {error}
        </p>
      ) : (
        value !== "" &&
        matching !== null && (
          <p className="mt-1 text-xs text-muted-foreground" data-testid="filter-count">
            {plural(matching, "matching run")}
          </p>
        )
      )}
    </div>
  );
}
