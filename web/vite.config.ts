import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { viteSingleFile } from "vite-plugin-singlefile";

// The dashboard is served by `ovk serve` from its embedded copy of dist/; during development the
// API calls are passed on to a running server (OVK_API, default http://127.0.0.1:6767).
// `vite build --mode report` builds the page `ovk report` fills with data: dist-report/report.html,
// one file with every script and style inlined, so that it opens from disk.
// Addresses in the built page are relative (`base: "./"`): they resolve against the <base href>
// the server writes into index.html, so the dashboard works under any path prefix.
export default defineConfig(({ mode }) => ({
  base: "./",
  plugins: mode === "report" ? [react(), tailwindcss(), viteSingleFile()] : [react(), tailwindcss()],
  publicDir: mode === "report" ? false : "public",
  build:
    mode === "report"
      ? { outDir: "dist-report", emptyOutDir: true, sourcemap: false, rollupOptions: { input: "report.html" } }
      : {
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
}));
