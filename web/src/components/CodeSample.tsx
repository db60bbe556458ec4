/** A short code sample in an empty state. */
export function CodeSample({ code }: { code: string }) {
  return (
    <pre className="mx-auto mt-4 max-w-full overflow-x-auto rounded-md bg-muted p-4 text-left font-mono text-xs leading-relaxed">
      <code>{code}</code>
    </pre>
  );
}
