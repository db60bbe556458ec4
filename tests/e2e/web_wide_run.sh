#!/usr/bin/env bash
# The run page with a run of 2,000 metrics in headless Chromium against the real `ovk serve`:
# sections, search, pinning, series only near the screen, and progress while the run is indexed.
exec bash "${OVK_SOURCE_DIR:?}/tests/e2e/web/run.sh" wide_run.mjs
