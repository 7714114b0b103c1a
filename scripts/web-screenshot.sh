#!/usr/bin/env bash
# Makes the browser edition's screenshots in docs/ from the real page in
# headless chromium: builds the site, serves it, types p, Tab, n, Tab, r,
# clicks EXCUTE and photographs the page once both lines are there (or once
# the first message box is up): the designed form 480 CSS pixels wide
# (web-screenshot.png), and the touch layout on a 360 x 640 phone screen
# with its lines (web-screenshot-narrow.png) and with a box up
# (web-screenshot-narrow-box.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
bash scripts/web.sh
/usr/bin/python3 - <<'PY'
import os
import sys

sys.path.insert(0, "tests/web")
import browser
from selenium.webdriver.common.by import By

shots = [
    # name, width, height, phone, inputs, what to wait for
    ("web-screenshot.png", 480, 280, False, ("0.5", "10", "5"), "lines"),
    ("web-screenshot-narrow.png", 360, 640, True, ("0.5", "10", "5"), "lines"),
    ("web-screenshot-narrow-box.png", 360, 640, True, ("-0.5", "10", "2"), "box"),
]
server = browser.Server()
try:
    for name, width, height, phone, inputs, until in shots:
        driver = browser.chromium(width, height, phone)
        try:
            browser.open_page(driver, server.url)
            browser.type_inputs(driver, *inputs)
            driver.find_element(By.ID, "Button2").click()
            if until == "lines":
                browser.wait(driver, lambda d: browser.text(d, "Label6") != "")
                # No caret or focus ring in the picture.
                driver.execute_script("document.activeElement.blur()")
            else:
                browser.wait(driver, lambda d: browser.shown(d, "Box"))
            driver.save_screenshot(os.path.join("docs", name))
            print("web-screenshot: wrote docs/" + name)
        finally:
            browser.quit(driver)
finally:
    server.stop()
PY
