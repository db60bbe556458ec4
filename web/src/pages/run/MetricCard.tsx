import { useRef } from "react";
import { Download, Pin, PinOff } from "lucide-react";
import { hasServer } from "../../api/client";
import { metricCsvHref } from "../../api/queries";
import type { Continuation } from "../../api/types";
import { MetricChart } from "../../components/charts/MetricChart";
import { Button, LinkButton } from "../../components/ui/Button";
import { Card, CardContent, CardHeader, CardTitle } from "../../components/ui/Card";
import type { ChartSettings } from "../../hooks/useChartSettings";
import { useInView } from "../../hooks/useInView";

const CHART_HEIGHT = 240;
// The card's place: its header and the chart with room to spare, so that the card fits it exactly
// and nothing moves when it comes and goes.
export const CARD_HEIGHT = CHART_HEIGHT + 88;

/**
 * One metric's chart with its pin toggle and CSV download. The card exists only while its place
 * is in or near view, and loads its series only then; elsewhere an empty place of its height.
 */
export function MetricCard(props: CardProps) {
  const place = useRef<HTMLDivElement>(null);
  const inView = useInView(place);
  return (
    <div ref={place} style={{ height: CARD_HEIGHT }} className="min-w-0" data-testid="metric-card" data-metric={props.metric}>
      {inView && <ChartCard {...props} />}
    </div>
  );
}

interface CardProps {
  runId: string;
  metric: string;
  running: boolean;
  continuations: Continuation[];
  settings: ChartSettings;
  pinned: boolean;
  onPin: () => void;
}

function ChartCard({ runId, metric, running, continuations, settings, pinned, onPin }: CardProps) {
  const PinIcon = pinned ? PinOff : Pin;
  return (
    <Card className="h-full">
      <CardHeader className="flex-row items-center justify-between gap-2 pb-2 sm:pb-2">
        <CardTitle className="min-w-0 truncate py-0.5 text-sm leading-5" title={metric}>
          {metric}
        </CardTitle>
        <div className="flex shrink-0 items-center gap-1">
          {hasServer() && (
            <LinkButton href={metricCsvHref(runId, metric)} download variant="ghost" size="icon" title="Every sample of this metric as CSV" aria-label="Download CSV">
              <Download className="size-4" aria-hidden />
            </LinkButton>
          )}
          <Button
            variant="ghost"
            size="icon"
            aria-pressed={pinned}
            aria-label={pinned ? `Unpin ${metric}` : `Pin ${metric}`}
            title={pinned ? "Unpin" : "Pin to the top of every run of this project"}
            onClick={onPin}
            className={pinned ? "text-primary" : "text-muted-foreground"}
          >
            <PinIcon className="size-4" aria-hidden />
          </Button>
        </div>
      </CardHeader>
      <CardContent>
        <MetricChart
          runId={runId}
          metric={metric}
          running={running}
          height={CHART_HEIGHT}
          settings={settings}
          continuations={continuations}
        />
      </CardContent>
    </Card>
  );
}
