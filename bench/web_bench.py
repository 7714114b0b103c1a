"""The browser edition's speed in the real browser (Debian's chromium,
headless, from the local server of scripts/web-serve.mjs; the site of
scripts/web.sh in dist/web/). Prints the median of several runs of:
- navigation start to the form usable (drawn, DOM ready, typing possible),
  on a first visit with a fresh profile;
- the whole site's size;
- EXCUTE to both lines, timed inside the page (click to the second line's
  change), for inputs with n up to 10^6 and for the widest inputs.

    bash scripts/web.sh && /usr/bin/python3 bench/web_bench.py [RUNS [SITE]]

SITE is another build of the site to time instead of dist/web/.
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
INT_MAX, INT_MIN = "2147483647", "-2147483648"
SMALL = [
    ("0.5", "1000", "500"),
    ("0.5", "1000000", "500000"),
    ("0.5", "1000000", "1000000"),
    ("0.3", "1000000", "300000"),
    ("0.001", "1000000", "1000"),
]
WIDE = [
    ("0.5", INT_MAX, INT_MAX),
    ("0.3", "1000000000", "300000000"),
    ("1e-300", INT_MAX, INT_MIN),
]

# Clicks EXCUTE inside the page and resolves with the milliseconds until the
# cumulative line is written, and how many message boxes were dismissed on
# the way (time at a box is the user's and is left out).
TIMED_RUN = """
const [done] = [arguments[arguments.length - 1]];
const label = document.getElementById('Label6'), box = document.getElementById('Box');
let start = 0, boxes = 0, atBox = 0, boxSince = 0;
const watch = new MutationObserver(() => {
  if (!box.hidden && !boxSince) {
    boxSince = performance.now();
    boxes++;
    setTimeout(() => { atBox += performance.now() - boxSince; boxSince = 0;
                       document.getElementById('BoxOk').click(); }, 0);
  }
  if (label.textContent) { watch.disconnect(); done([performance.now() - start - atBox, boxes]); }
});
watch.observe(label, {childList: true, characterData: true, subtree: true});
watch.observe(box, {attributes: true});
start = performance.now();
document.getElementById('Button2').click();
"""

USABLE = """
const nav = performance.getEntriesByType('navigation')[0];
const paint = performance.getEntriesByName('first-contentful-paint')[0];
return [nav.domContentLoadedEventEnd, paint ? paint.startTime : null];
"""


def set_fields(driver, p, n, r):
    # The run before has ended only when EXCUTE takes clicks again, which
    # comes just after its last line.
    browser.wait(driver, lambda d: d.execute_script("return !document.getElementById('Button2').disabled"))
    driver.execute_script("""
        ['Edit1', 'Edit2', 'Edit3'].forEach((id, k) => {
          document.getElementById(id).value = arguments[k]; });""", p, n, r)


def main():
    site = sys.argv[2] if len(sys.argv) > 2 else browser.SITE
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(site) for f in fs)
    server = browser.Server(site)
    try:
        usable = []
        for _ in range(RUNS):
            driver = browser.chromium()
            try:
                browser.open_page(driver, server.url)
                browser.wait(driver, lambda d: d.execute_script(
                    "return performance.getEntriesByName('first-contentful-paint').length > 0"), 10)
                ready, paint = driver.execute_script(USABLE)
                usable.append(max(ready, paint))
            finally:
                browser.quit(driver)
        print("site size: %d bytes (%.2f MB)" % (size, size / 1e6))
        print("navigation to form usable (first visit, median of %d): %.0f ms" % (RUNS, statistics.median(usable)))

        driver = browser.chromium()
        driver.set_script_timeout(600)
        try:
            browser.open_page(driver, server.url)
            # One run first, so that the worker has compiled the core.
            set_fields(driver, "0.5", "10", "5")
            driver.execute_async_script(TIMED_RUN)
            print("EXCUTE to both lines (median of %d, in-page):" % RUNS)
            for p, n, r in SMALL + WIDE:
                times, boxes = [], 0
                for _ in range(RUNS):
                    set_fields(driver, p, n, r)
                    ms, boxes = driver.execute_async_script(TIMED_RUN)
                    times.append(ms)
                note = "  (%d message boxes dismissed, not counted)" % boxes if boxes else ""
                print("  p=%-7s n=%-11s r=%-12s %8.1f ms%s" % (p, n, r, statistics.median(times), note))
        finally:
            browser.quit(driver)
    finally:
        server.stop()


if __name__ == "__main__":
    main()
