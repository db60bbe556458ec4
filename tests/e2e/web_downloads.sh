#!/usr/bin/env bash
# The dashboard's "Download CSV" buttons in headless Chromium against the real `ovk serve`.
exec bash "${OVK_SOURCE_DIR:?}/tests/e2e/web/run.sh" downloads.mjs
