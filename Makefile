# make build: set up and build the program into build/velmo-chat
# make run:   the same, then start it
# make install: the same, then install it into PREFIX (default ~/.local)
# make package: the same, then build the Debian package build/velmo-chat_<version>_<arch>.deb
# make installer: the same, then build the installer file (signed with SIGNING_KEY when given)
# make test:  set up, build the loopback test configuration into build-test/, run every test
# make demo:  set up, build the program for loopback and run it offline on local services
# make bench: set up, build the benchmarks optimised into build-bench/ and run them: the IRC
#             engine (with and without the chat history), the history store with a million
#             lines, the page's ingest and render, then the whole program (start-up, memory,
#             flood) beside a bare WebKitGTK window
# make bench-peers: the headless host beside other IRC clients on the shared peer harness
# make fuzz:  set up, build the fuzz targets with clang into build-fuzz/, run each FUZZ_SECONDS
# make test-asan: set up, build the core and its tests with AddressSanitizer and
#             UndefinedBehaviorSanitizer into build-asan/ and run them (the window tests aside)
JOBS ?= $(shell nproc)
PREFIX ?= $(HOME)/.local
# The program's build folder and type (make build, run, install, package, installer).
BUILD ?= build
BUILD_TYPE ?= Release
SIGNING_KEY ?=
FUZZ_SECONDS ?= 60

.PHONY: setup build run demo install package installer test test-asan fuzz bench bench-peers format clean

setup:
	scripts/setup

# The program (the launcher velmo-chat with velmo-chat-window beside it) and the
# icons that make install places.
build: setup
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build "$(BUILD)" -j$(JOBS) --target velmo-chat velmo_icons

run: build
	"$(BUILD)/velmo-chat"

# The offline demo: every host on loopback, the demo's own authority trusted in
# this build only; closing the program stops every local service.
demo: setup
	cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DVELMO_LOOPBACK=ON \
	  -DVELMO_DEMO_TRUST_DIR="$(CURDIR)/build-demo/demo-trust"
	cmake --build build-demo -j$(JOBS) --target velmo-demo
	./build-demo/demo/velmo-demo

install: build
	cmake --install "$(BUILD)" --prefix "$(PREFIX)"

package: build
	scripts/package-deb "$(BUILD)"

installer: setup
	cmake -S . -B "$(BUILD)" -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(if $(SIGNING_KEY),-DVELMO_SIGNING_KEY="$(abspath $(SIGNING_KEY))")
	cmake --build "$(BUILD)" -j$(JOBS) --target installer

test: setup
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DVELMO_LOOPBACK=ON -DVELMO_BUILD_TESTS=ON
	cmake --build build-test -j$(JOBS)
	@start=$$(date +%s); status=0; \
	ctest --test-dir build-test --output-on-failure -j$(JOBS) || status=$$?; \
	echo "test suite wall time: $$(( $$(date +%s) - start )) s"; exit $$status

# The core and its tests; GTK and WebKit report their own leaks, so the window,
# page and smoke tests stay out.
SANITIZED_LABELS = ^(core|irc|connection|storage|web_client|emotes|update|system|platform|fuzz)$$
test-asan: setup
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVELMO_LOOPBACK=ON -DVELMO_BUILD_TESTS=ON -DVELMO_SANITIZE=ON \
	  -DVELMO_TEST_TIMEOUT=600
	cmake --build build-asan -j$(JOBS) --target velmo_core_tests
	@start=$$(date +%s); status=0; \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j$(JOBS) -L '$(SANITIZED_LABELS)' || status=$$?; \
	echo "sanitizer suite wall time: $$(( $$(date +%s) - start )) s"; exit $$status

fuzz: setup
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVELMO_LOOPBACK=ON \
	  -DVELMO_FUZZ=ON
	cmake --build build-fuzz -j$(JOBS) --target velmo_fuzz
	scripts/fuzz build-fuzz $(FUZZ_SECONDS)

bench: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMO_LOOPBACK=ON
	cmake --build build-bench -j$(JOBS) --target bench_irc_engine bench_history bench_whole_program
	./build-bench/bench/bench_irc_engine
	./build-bench/bench/bench_history
	node bench/page/chat-bench.mjs
	dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" \
	  env NO_AT_BRIDGE=1 GDK_BACKEND=x11 ./build-bench/bench/bench_whole_program

# The headless host beside HexChat, irssi and WeeChat on the shared peer harness's
# floods (installs the peers; takes several minutes).
bench-peers: setup
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMO_LOOPBACK=ON
	cmake --build build-bench -j$(JOBS) --target velmo-core-cli
	bench/peers.sh build-bench

format:
	git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf build build-test build-install build-demo build-bench build-asan build-fuzz
