import type { JsonObject } from "../../api/types";
import { isObject } from "../../api/guards";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";

export function ConfigTab({ config }: { config?: JsonObject | null }) {
  const has = isObject(config) && Object.keys(config).length > 0;
  return (
    <Card>
      <CardHeader>
        <CardTitle>Hyperparameters</CardTitle>
      </CardHeader>
      <CardContent>
        {has ? (
          <pre className="overflow-x-auto rounded-md bg-muted p-4 font-mono text-xs leading-relaxed">
            {JSON.stringify(config, null, 2)}
          </pre>
        ) : (
          <p className="text-muted-foreground">No configuration logged</p>
        )}
      </CardContent>
    </Card>
  );
}
