#!/usr/bin/env bash
# `ovk report` end to end: the real binary writes the pages, headless Chromium opens them from
# file:// with every other request refused, and its failures leave nothing behind.
exec bash "${OVK_SOURCE_DIR:?}/tests/e2e/web/run.sh" report.mjs
