import type uPlot from "uplot";
import { IndexingProgress } from "../IndexingProgress";
import { Skeleton } from "../ui/Skeleton";
import { ChartLegend, type LegendItem } from "./ChartLegend";
import type { ComparedChartState } from "./comparedSeries";
import { UPlotChart } from "./UPlotChart";
import { ZoomFrame } from "./zoom";

/**
 * A chart of several lines as it shows: the progress while the server indexes any of the runs, a
 * placeholder while loading, "No data points" without any,
 * else the zoomable canvas and its legend, whose entries highlight their line.
 */
export function ComparedFrame({
  chart: { loading, indexing, zoom, setZoom, highlighted, setHighlighted },
  empty,
  height,
  options,
  data,
  testId,
  legend,
}: {
  chart: Pick<ComparedChartState, "loading" | "indexing" | "zoom" | "setZoom" | "highlighted" | "setHighlighted">;
  empty: boolean;
  height: number;
  options: Omit<uPlot.Options, "width" | "height">;
  data: uPlot.AlignedData;
  testId: string;
  legend: LegendItem[];
}) {
  if (indexing) return <IndexingProgress progress={indexing} style={{ height }} />;
  if (loading) return <Skeleton style={{ height }} />;
  if (empty)
    return (
      <div className="flex items-center justify-center text-muted-foreground" style={{ height }}>
        No data points
      </div>
    );
  return (
    <div>
      <ZoomFrame zoom={zoom} setZoom={setZoom}>
        <UPlotChart options={options} data={data} height={height} testId={testId} rescaleOn={zoom} />
      </ZoomFrame>
      <ChartLegend items={legend} highlighted={highlighted} onToggle={(key) => setHighlighted((h) => (h === key ? null : key))} />
    </div>
  );
}
