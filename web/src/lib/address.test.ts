import { describe, expect, it } from "vitest";
import { idFromPath, projectHref, sweepHref } from "./address";

describe("idFromPath", () => {
  it.each([
    ["/projects/vision", "/projects/", "vision"],
    ["/projects/a%2Fb%20c", "/projects/", "a/b c"],
    ["/runs/abc/", "/runs/", "abc"],
    ["/runs/%E0%A4", "/runs/", "%E0%A4"],
  ])("%s", (path, prefix, want) => expect(idFromPath(path, prefix)).toBe(want));
});

describe("page links", () => {
  it("adds source and team only for a cloud entry with a team", () => {
    expect(projectHref("p", "local", "t")).toBe("/projects/p");
    expect(projectHref("p", "remote", undefined)).toBe("/projects/p");
    expect(projectHref("my app", "remote", "team/1")).toBe("/projects/my%20app?source=remote&team=team%2F1");
  });

  it("adds source, team and project to a cloud sweep link", () => {
    expect(sweepHref("s1", false, "t", "p")).toBe("/sweeps/s1");
    expect(sweepHref("s1", true, "", "p")).toBe("/sweeps/s1");
    expect(sweepHref("s 1", true, "t", "a/b")).toBe("/sweeps/s%201?source=remote&team=t&project=a%2Fb");
  });
});
