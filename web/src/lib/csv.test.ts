import { describe, expect, it } from "vitest";
import { csvText } from "./csv";

describe("csvText", () => {
  it("quotes only fields that need it and ends every line in CRLF", () => {
    expect(csvText(["name", "value"], [["plain", 1.5], ['a "quoted", name', null], ["two\nlines", { lr: 0.1 }], ["cr\r", [1, 2]]])).toBe(
      'name,value\r\nplain,1.5\r\n"a ""quoted"", name",\r\n"two\nlines","{""lr"":0.1}"\r\n"cr\r","[1,2]"\r\n',
    );
  });
  it("writes a header line for no rows", () => {
    expect(csvText(["a", "b"], [])).toBe("a,b\r\n");
  });
});
