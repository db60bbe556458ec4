import { createContext, useContext } from "react";
import type { AppConfig } from "./api/types";
import { isObject } from "./api/guards";

export const DEFAULT_CONFIG: AppConfig = {
  mode: "local",
  version: "0.1.0",
  features: { auth: false, teams: false, apiKeys: false, realtime: false },
};

/** The server's configuration laid over the defaults; the defaults alone when it cannot be loaded. */
export async function loadConfig(): Promise<AppConfig> {
  try {
    const res = await fetch("/api/v1/config");
    if (!res.ok) return DEFAULT_CONFIG;
    const body: unknown = await res.json();
    return isObject(body) ? ({ ...DEFAULT_CONFIG, ...body } as AppConfig) : DEFAULT_CONFIG;
  } catch {
    return DEFAULT_CONFIG;
  }
}

export const ConfigContext = createContext<AppConfig>(DEFAULT_CONFIG);
export const useConfig = () => useContext(ConfigContext);
