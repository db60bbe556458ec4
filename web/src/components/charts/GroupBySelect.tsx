/** The key a chart groups its runs by (a key of the filter language: `config.optimizer`, `tag`), or none; nothing without choices. */
export function GroupBySelect({ choices, value, onChange }: { choices: string[]; value: string; onChange: (by: string) => void }) {
  if (choices.length === 0) return null;
  return (
    <label className="flex items-center gap-1.5 text-xs">
      <span className="text-muted-foreground">Group by:</span>
      <select
        value={choices.includes(value) ? value : ""}
        onChange={(e) => onChange(e.target.value)}
        aria-label="Group by"
        className="h-7 max-w-48 rounded-md border bg-card px-1.5 text-xs"
      >
        <option value="">None</option>
        {choices.map((c) => (
          <option key={c} value={c}>
            {c}
          </option>
        ))}
      </select>
    </label>
  );
}
