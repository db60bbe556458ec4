import type { Dispatch, SetStateAction } from "react";
import type uPlot from "uplot";
import type { IndexProgress } from "../../api/types";
import { IndexingProgress } from "../IndexingProgress";
import { Skeleton } from "../ui/Skeleton";
import { ChartLegend, type LegendItem } from "./ChartLegend";
import { UPlotChart } from "./UPlotChart";
import { ZoomFrame, type Zoom } from "./zoom";

/**
 * A chart of several lines as it shows: the progress while the server indexes any of the runs, a
 * placeholder while loading, "No data points" without any,
 * else the zoomable canvas and its legend, whose entries highlight their line.
 */
export function ComparedFrame({
  loading,
  indexing,
  empty,
  height,
  zoom,
  setZoom,
  options,
  data,
  testId,
  legend,
  highlighted,
  setHighlighted,
}: {
  loading: boolean;
  indexing: IndexProgress | null;
  empty: boolean;
  height: number;
  zoom: Zoom | null;
  setZoom: (z: Zoom | null) => void;
  options: Omit<uPlot.Options, "width" | "height">;
  data: uPlot.AlignedData;
  testId: string;
  legend: LegendItem[];
  highlighted: string | null;
  setHighlighted: Dispatch<SetStateAction<string | null>>;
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
