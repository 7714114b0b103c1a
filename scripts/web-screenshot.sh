#!/usr/bin/env bash
# Makes docs/web-screenshot.png and docs/web-screenshot-narrow.png from the
# real page in headless chromium: builds the site, serves it, types 0.5, Tab,
# 10, Tab, 5, clicks EXCUTE and photographs the page once both lines are
# there, at 480 and at 360 CSS pixels wide.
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

server = browser.Server()
try:
    for name, width, height in [("web-screenshot.png", 480, 240), ("web-screenshot-narrow.png", 360, 220)]:
        driver = browser.chromium(width, height)
        try:
            browser.open_page(driver, server.url)
            browser.type_inputs(driver, "0.5", "10", "5")
            driver.find_element(By.ID, "Button2").click()
            browser.wait(driver, lambda d: browser.text(d, "Label6") != "")
            # No caret or focus ring in the picture.
            driver.execute_script("document.activeElement.blur()")
            driver.save_screenshot(os.path.join("docs", name))
            print("web-screenshot: wrote docs/" + name)
        finally:
            browser.quit(driver)
finally:
    server.stop()
PY
