#!/usr/bin/env bash
# A project of forty runs in headless Chromium against the real `ovk serve`: comparing more runs
# than a comparison holds, run colours, the run page's project, id and times, and phone width.
exec bash "${OVK_SOURCE_DIR:?}/tests/e2e/web/run.sh" project_runs.mjs
