import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The dashboard is served by `ovk serve` from its embedded copy of dist/; during development the
// API calls are passed on to a running server (OVK_API, default http://127.0.0.1:6767).
export default defineConfig({
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    sourcemap: false,
    chunkSizeWarningLimit: 1000,
    modulePreload: { polyfill: false },
  },
  server: {
    proxy: {
      "/api": process.env.OVK_API ?? "http://127.0.0.1:6767",
    },
  },
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
  },
});
