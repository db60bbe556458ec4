import { describe, expect, it } from "vitest";
import { configOperand } from "./filterText";
import { axisKind, brushFilter, brushOf, configValue, inBrush, makeAxis, position, roundOut, varyingKeys, type Brush } from "./parallel";

describe("axisKind", () => {
  it.each<[string, unknown[], string | undefined, string]>([
    ["numbers within two decades", [0.01, 0.5, 1], undefined, "linear"],
    ["exactly two decades", [0.01, 1], undefined, "linear"],
    ["more than two decades", [0.001, 0.5, 1], undefined, "log"],
    ["a sweep's log_uniform parameter over a narrow span", [0.001, 0.002], "log_uniform", "log"],
    ["log_uniform with a value that is not positive", [0, 0.1], "log_uniform", "linear"],
    ["a wide span that crosses zero", [-1000, 0.001, 5], undefined, "linear"],
    ["text", ["adam", "sgd"], undefined, "categorical"],
    ["booleans", [true, false], undefined, "categorical"],
    ["numbers and text", [1, "two"], undefined, "categorical"],
    ["a sweep's categorical parameter of numbers", [64, 128, 256], "categorical", "categorical"],
    ["runs without the key left out", [null, undefined, 1e-5, 1e-2], undefined, "log"],
    ["no values", [null], undefined, "linear"],
  ])("%s", (_, values, type, kind) => {
    expect(axisKind(values, type)).toBe(kind);
  });
});

describe("position", () => {
  it("places values evenly, by their logarithm, or as evenly spaced labels", () => {
    const lin = makeAxis("x", "config.x", [0, 10]);
    const log = makeAxis("lr", "config.lr", [1e-4, 1e-2], "log_uniform");
    const cat = makeAxis("opt", "config.opt", ["sgd", "adam", "adam", "rmsprop"]);
    expect([position(lin, 0), position(lin, 2.5), position(lin, 10)]).toEqual([0, 0.25, 1]);
    expect(position(log, 1e-3)).toBeCloseTo(0.5, 12);
    expect(cat.categories).toEqual(["adam", "rmsprop", "sgd"]);
    expect(["adam", "rmsprop", "sgd"].map((v) => position(cat, v))).toEqual([1 / 6, 0.5, 5 / 6]);
    expect([position(lin, null), position(log, 0), position(cat, "other")]).toEqual([null, null, null]);
  });
});

describe("roundOut", () => {
  it.each<[number, "down" | "up", number]>([
    [0.0012345, "down", 0.00123],
    [0.0012345, "up", 0.00124],
    [123456, "down", 123000],
    [-0.56789, "down", -0.568],
    [-0.56789, "up", -0.567],
    [0.5, "up", 0.5],
    [0, "down", 0],
  ])("%s %s", (v, dir, want) => {
    expect(roundOut(v, dir)).toBe(want);
  });
});

describe("brushOf and brushFilter", () => {
  const lr = makeAxis("lr", configOperand("lr"), [1e-4, 3e-3, 1e-2], "log_uniform");
  const loss = makeAxis("min(val/loss)", "min(val/loss)", [0, 2]);
  const opt = makeAxis("optimizer", configOperand("optimizer"), ["adam", "sgd", "rmsprop"]);
  const bs = makeAxis("batch size", configOperand("batch size"), [64, 128, 256], "categorical");

  it("writes a numeric range with its ends rounded outward", () => {
    const b = brushOf(loss, 0.25, 0.5)!;
    expect(b).toEqual({ lo: 0.5, hi: 1 });
    expect(brushFilter([loss], { "min(val/loss)": b })).toBe("min(val/loss) >= 0.5 and min(val/loss) <= 1");
  });

  it("reads a log axis by the logarithm: the middle of 1e-4..1e-2 is 1e-3", () => {
    const b = brushOf(lr, 0.5, 1)!;
    expect(b).toEqual({ lo: 0.001, hi: 0.01 });
    expect(brushFilter([lr], { "config.lr": b })).toBe("config.lr >= 0.001 and config.lr <= 0.01");
    expect(brushOf(lr, 0, 0.25)).toEqual({ lo: 0.0001, hi: 0.000317 });
  });

  it("takes the labels between the ends of a categorical brush, in parentheses when more than one", () => {
    expect(brushOf(opt, 0, 0.5)).toEqual({ values: ["adam", "rmsprop"] });
    expect(brushOf(opt, 0.7, 1)).toEqual({ values: ["sgd"] });
    expect(brushOf(opt, 0.4, 0.45)).toBeNull();
    expect(brushFilter([opt], { "config.optimizer": { values: ["adam", "rmsprop"] } })).toBe(
      '(config.optimizer = "adam" or config.optimizer = "rmsprop")',
    );
    expect(brushFilter([bs], { "config.`batch size`": { values: [128] } })).toBe("config.`batch size` = 128");
  });

  it("joins the brushes in the order of the axes and leaves out axes without one", () => {
    const brushes: Record<string, Brush> = {
      "config.optimizer": { values: ["adam", "sgd"] },
      "config.lr": { lo: 0.001, hi: 0.01 },
    };
    expect(brushFilter([lr, loss, opt], brushes)).toBe(
      'config.lr >= 0.001 and config.lr <= 0.01 and (config.optimizer = "adam" or config.optimizer = "sgd")',
    );
    expect(brushFilter([lr, opt], {})).toBe("");
  });

  it("a brush takes in what it shows", () => {
    expect([inBrush({ lo: 0.001, hi: 0.01 }, 0.001), inBrush({ lo: 0.001, hi: 0.01 }, 0.02), inBrush({ values: [128] }, 128)]).toEqual([
      true,
      false,
      true,
    ]);
  });
});

describe("configOperand", () => {
  it.each<[string, string | null]>([
    ["lr", "config.lr"],
    ["optimizer.lr", "config.optimizer.lr"],
    ["gpu-0/util", "config.gpu-0/util"],
    ["learning rate", "config.`learning rate`"],
    ["a(b)", "config.`a(b)`"],
    ['say "hi"', 'config.`say "hi"`'],
    ["x<=y", "config.`x<=y`"],
    ["don't", "config.`don't`"],
    ["tab\there", null],
    ["back`tick", null],
    ["", null],
  ])("%j", (key, want) => {
    expect(configOperand(key)).toBe(want);
  });
});

describe("configValue and varyingKeys", () => {
  const configs = [
    { lr: 0.1, model: { depth: 50 }, "data.path": "/a", seed: 1 },
    { lr: 0.01, model: { depth: 50 }, "data.path": "/b", seed: 1 },
  ];
  it("finds flat dotted keys and nested ones", () => {
    expect([configValue(configs[0], "model.depth"), configValue(configs[1], "data.path"), configValue(configs[0], "nope")]).toEqual([50, "/b", undefined]);
  });
  it("keeps the keys whose values differ, up to the limit", () => {
    expect(varyingKeys(["data.path", "lr", "model.depth", "seed"], configs, 8)).toEqual(["data.path", "lr"]);
    expect(varyingKeys(["data.path", "lr"], configs, 1)).toEqual(["data.path"]);
  });
});
