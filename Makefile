# make run    installs what is missing, builds, and serves the demo log directory
# make test   builds and runs every test
# make build  leaves the executable at build/ovk
# make install  installs ovk, its man page and shell completions under PREFIX (and DESTDIR)
# make package  leaves the Debian package at build/ovk_<version>_<arch>.deb
BUILD ?= build
JOBS  ?= $(shell nproc)
DEMO  := $(BUILD)/demo-logs
PREFIX ?= /usr/local

.PHONY: all bootstrap web configure build test bench run demo clean sanitize fuzz install package windows test-windows

all: build

bootstrap:
	@bash scripts/bootstrap

# The dashboard is built when Node is present; without it the executable serves a status page.
web:
	@if command -v npm >/dev/null 2>&1 && [ -f web/package.json ]; then \
		cd web && { [ -d node_modules ] || npm ci --no-audit --no-fund --loglevel=error; } && npm run --silent build; \
	else echo "web: npm or web/package.json missing; the status page will be served"; fi

configure:
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: bootstrap web configure
	@cmake --build $(BUILD) -j $(JOBS)

# cmake/Packaging.cmake holds the install rules that both use.
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

package: build
	@cd $(BUILD) && cpack --config CPackConfig.cmake

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

# AddressSanitizer + UndefinedBehaviorSanitizer over every test, ThreadSanitizer over the
# store, server and terminal-loop tests.
sanitize: bootstrap web
	@bash scripts/sanitize

# Each fuzz target for FUZZ_SECONDS (default 60) with clang and libFuzzer.
fuzz: bootstrap
	@bash scripts/fuzz

bench: build
	@bash bench/run.sh $(BUILD)

demo: build
	@rm -rf $(DEMO) && $(BUILD)/ovk-demo --out $(DEMO)

# The demo's running run keeps logging while the viewer is up, so live charts move.
run: demo
	@$(BUILD)/ovk ls --logdir $(DEMO)
	@live=$$(grep -l '"status": *"running"' $(DEMO)/*/*/meta.json | head -n 1); \
	if [ -n "$$live" ]; then $(BUILD)/ovk-demo --live "$$(dirname "$$live")" >/dev/null 2>&1 & fi; \
	trap 'kill %1 2>/dev/null' EXIT; \
	$(BUILD)/ovk serve --logdir $(DEMO)

clean:
	rm -rf $(BUILD) web/dist

# The native 64-bit Windows executable, cross-compiled with MinGW-w64 and statically
# linked: $(WINDOWS_BUILD)/ovk.exe. `make test-windows` runs its tests under Wine.
WINDOWS_BUILD ?= build-windows
WINDOWS_JOBS  ?= 2

windows: web
	@bash scripts/bootstrap --windows
	@bash scripts/windows-sources $(WINDOWS_BUILD)/third_party
	@cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(WINDOWS_JOBS) --target ovk

# The unit tests cross-compiled and run under Wine, then ovk.exe against the Linux build's
# executable (make build).
test-windows: windows build
	@cmake --build $(WINDOWS_BUILD) -j $(WINDOWS_JOBS)
	@bash tests/windows/run.sh $(WINDOWS_BUILD)
