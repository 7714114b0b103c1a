"""The browser edition driven in Debian's chromium, headless, through
Selenium and chromium-driver: a server for dist/web/ and a browser session.
Shared by the page tests, the screenshot script and the browser benchmark.
With TOLMAV_BROWSER=webkit the session is WebKitGTK's MiniBrowser (Safari's
engine) through WebKitWebDriver instead, which needs a display (xvfb-run;
scripts/web-test-webkit.sh)."""
import os
import shutil
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# TOLMAV_SITE: another build of the site (scripts/web.sh with WEB_OUT_DIR).
SITE = os.environ.get("TOLMAV_SITE", os.path.join(ROOT, "dist", "web"))

# Without these, chromium on a machine with no network waits for services it
# cannot reach.
CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
]


class Server:
    """scripts/web-serve.mjs on a free port; stop() and start() again on the
    same port, for the offline case."""

    def __init__(self, site=SITE, port=0):
        self.site = site
        self.port = port
        self.proc = None
        self.start()

    def start(self):
        self.proc = subprocess.Popen(
            ["node", os.path.join(ROOT, "scripts", "web-serve.mjs"), self.site, str(self.port)],
            stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().strip()
        if not line.startswith("http://"):
            raise RuntimeError("web-serve.mjs did not start: %r" % line)
        self.url = line
        self.port = int(line.rsplit(":", 1)[1].strip("/"))

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(timeout=10)
            self.proc.stdout.close()
            self.proc = None


def chromium(width=800, height=600, mobile=False):
    """A fresh headless chromium with its own profile, viewport width x height
    CSS pixels (or a WebKit session, with TOLMAV_BROWSER=webkit). mobile: as
    a phone's browser, whose scrollbars lie over the page instead of taking
    width from it."""
    if os.environ.get("TOLMAV_BROWSER") == "webkit":
        return webkit(width, height)
    profile = tempfile.mkdtemp(prefix="tolmav-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in CHROMIUM_FLAGS:
        options.add_argument(flag)
    options.add_argument("--user-data-dir=" + profile)
    options.add_argument("--window-size=%d,%d" % (width, height))
    options.add_argument("--lang=ja")
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.set_window_size(width, height)
    # --window-size counts the window, not the page: set the page's own size.
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})
    driver.tolmav_profile = profile
    return driver


def webkit(width=800, height=600):
    """A fresh WebKitGTK MiniBrowser session (its own ephemeral data), the
    page width x height CSS pixels."""
    options = webdriver.WebKitGTKOptions()
    options.binary_location = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
    options.add_argument("--automation")
    driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
    # The window's size counts its frame: size it, measure the page, size again.
    driver.set_window_size(width, height)
    inner = driver.execute_script("return [window.innerWidth, window.innerHeight]")
    driver.set_window_size(2 * width - inner[0], 2 * height - inner[1])
    driver.tolmav_profile = None
    return driver


def quit(driver):
    try:
        driver.quit()
    finally:
        if driver.tolmav_profile:
            shutil.rmtree(driver.tolmav_profile, ignore_errors=True)


def wait(driver, condition, timeout=60, message=""):
    return WebDriverWait(driver, timeout, poll_frequency=0.02).until(
        lambda d: condition(d), message)


def text(driver, element_id):
    """The text an element holds, line feeds included."""
    return driver.execute_script("return document.getElementById(arguments[0]).textContent",
                                 element_id)


def shown(driver, element_id):
    return driver.execute_script("return !document.getElementById(arguments[0]).hidden", element_id)


def open_page(driver, url):
    driver.get(url)
    wait(driver, lambda d: d.execute_script("return document.readyState") == "complete")


def type_inputs(driver, p, n, r):
    """Clicks the p field and types p, Tab, n, Tab, r, as a user does."""
    field = driver.find_element(By.ID, "Edit1")
    field.click()
    for id_ in ("Edit1", "Edit2", "Edit3"):
        driver.execute_script("document.getElementById(arguments[0]).value = ''", id_)
    active = driver.switch_to.active_element
    active.send_keys(p + "\t")
    driver.switch_to.active_element.send_keys(n + "\t")
    if r:
        driver.switch_to.active_element.send_keys(r)
