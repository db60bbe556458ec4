#!/usr/bin/env bash
# Which setting mattered in headless Chromium against the real `ovk serve`: parallel coordinates whose
# brushes write the filter box, the importance table, the sweep's parameters and grouped curves.
exec bash "${OVK_SOURCE_DIR:?}/tests/e2e/web/run.sh" parameters.mjs
