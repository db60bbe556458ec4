/** The brushes' expression, selected on focus for copying into `ovk ls --filter`. */
export function SelectionFilter({ expression }: { expression: string }) {
  return (
    <label className="block space-y-1">
      <span className="text-xs text-muted-foreground">The selection as a filter:</span>
      <input
        readOnly
        value={expression}
        onFocus={(e) => e.currentTarget.select()}
        data-testid="selection-filter"
        className="h-9 w-full rounded-md border bg-card px-3 font-mono text-sm outline-none focus-visible:ring-2 focus-visible:ring-primary"
      />
    </label>
  );
}
