"""The browser edition in Debian's chromium, headless, driven by Selenium:
the page built by scripts/web.sh (dist/web/), served by scripts/web-serve.mjs.
The expected lines come from the native tolmav-calc (TOLMAV_CALC, default
build/cli/tolmav-calc).

    /usr/bin/python3 tests/web/page_test.py [-v] [TestCase.test_name]
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import browser  # noqa: E402
from browser import shown, text, wait  # noqa: E402
from selenium.common.exceptions import ElementClickInterceptedException, ElementNotInteractableException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

TOLMAV_CALC = os.environ.get("TOLMAV_CALC", os.path.join(browser.ROOT, "build", "cli", "tolmav-calc"))
INT_MAX = "2147483647"
P_NEGATIVE_BOX = "tolmav() error p < 0: p=-0.500000\n"
P_ABOVE_ONE_BOX = "tolmav() error p > 1: p=1.500000\n"


def native_lines(p, n, r):
    """The two lines of the native console front end for the three texts."""
    out = subprocess.run([TOLMAV_CALC, p, n, r], check=True, capture_output=True).stdout.decode()
    first, second = out.splitlines(keepends=True)
    return first, second


class PageTest(unittest.TestCase):
    server = None
    width, height = 800, 600

    @classmethod
    def setUpClass(cls):
        cls.server = browser.Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def setUp(self):
        self.driver = browser.chromium(self.width, self.height)
        self.addCleanup(browser.quit, self.driver)
        self.open(self.server.url)

    def open(self, url):
        """Opens the page and counts the message boxes it shows
        (window.boxesShown), since the next box can follow the last at once."""
        browser.open_page(self.driver, url)
        self.driver.execute_script("""
            window.boxesShown = 0;
            const box = document.getElementById('Box');
            new MutationObserver(() => { if (!box.hidden) window.boxesShown++; })
              .observe(box, {attributes: true, attributeFilter: ['hidden']});""")
        self.boxes_seen = 0

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def excute(self, p, n, r):
        browser.type_inputs(self.driver, p, n, r)
        self.click("Button2")

    def wait_lines(self, timeout=120):
        """Waits until the run is over (EXCUTE usable again); returns both lines."""
        wait(self.driver, lambda d: d.find_element(By.ID, "Button2").is_enabled(), timeout,
             "the run did not end")
        return text(self.driver, "Label5"), text(self.driver, "Label6")

    def patched_site(self, anchor, replacement):
        """A copy of the site, served, whose worker.js has anchor replaced;
        without the service worker. Opens the page there."""
        site = tempfile.mkdtemp(prefix="tolmav-patched-site-")
        self.addCleanup(shutil.rmtree, site, ignore_errors=True)
        shutil.copytree(browser.SITE, site, dirs_exist_ok=True)
        os.remove(os.path.join(site, "sw.js"))
        worker = os.path.join(site, "worker", "worker.js")
        source = pathlib.Path(worker).read_text(encoding="utf-8")
        self.assertIn(anchor, source)
        pathlib.Path(worker).write_text(encoding="utf-8", data=source.replace(anchor, replacement))
        server = browser.Server(site)
        self.addCleanup(server.stop)
        self.open(server.url)

    def boxes_shown(self):
        return self.driver.execute_script("return window.boxesShown")

    def wait_box(self):
        """Waits for the next message box; returns its title and text."""
        wait(self.driver, lambda d: shown(d, "Box") and self.boxes_shown() > self.boxes_seen, 30,
             "no message box came")
        self.boxes_seen += 1
        self.assertEqual(self.boxes_shown(), self.boxes_seen, "boxes came over one another")
        return text(self.driver, "BoxTitle"), text(self.driver, "BoxText")

    def dismiss_box(self):
        self.click("BoxOk")


class LinesTest(PageTest):
    def test_half_ten_five(self):
        # 0.5 10 5 -> the two lines every user of the window knows.
        self.excute("0.5", "10", "5")
        self.assertEqual(self.wait_lines(), ("Ｂ(p,n,r)=0.246094\n", "ΣＢ(r<=5)=0.623047\n"))

    def test_lines_as_native(self):
        cases = [
            ("", "", ""),                                # empty fields read as 0
            ("0.1", "5", "10"),                          # the sum stops past 1.0
            ("0,5", "12abc", "3.9"),                     # texts read by the C rules
            ("0.99999", "0", "80"),                      # the 282-digit line
            ("0.3", "1000000", "300000"),
            ("0.001", "2000000000", "2000000"),
        ]
        for p, n, r in cases:
            with self.subTest(p=p, n=n, r=r):
                self.excute(p, n, r)
                self.assertEqual(self.wait_lines(), native_lines(p, n, r))

    def test_widest_window_while_the_page_answers(self):
        # p = 0.5, n = r = 2^31 - 1: the longest computing of the 32-bit range.
        # The page counts its own timer ticks between EXCUTE and the second
        # line: a page that computed on its own thread would count none. Text
        # typed during the run reaches the field, and the run keeps the texts
        # it started with.
        self.driver.execute_script("""
            window.ticks = 0; window.ticksAtLine = -1;
            setInterval(() => { window.ticks++; }, 5);
            new MutationObserver(() => {
              if (document.getElementById('Label6').textContent) window.ticksAtLine = window.ticks;
            }).observe(document.getElementById('Label6'), {childList: true, characterData: true, subtree: true});
        """)
        self.excute("0.5", INT_MAX, INT_MAX)
        self.driver.execute_script("window.ticks = 0")
        field = self.driver.find_element(By.ID, "Edit1")
        field.send_keys(Keys.END, "7")
        self.assertEqual(self.wait_lines(), native_lines("0.5", INT_MAX, INT_MAX))
        self.assertEqual(field.get_attribute("value"), "0.57")
        self.assertGreater(self.driver.execute_script("return window.ticksAtLine"), 2)


class MessageBoxTest(PageTest):
    def test_four_boxes_in_order_then_lines(self):
        # Lines of an earlier run stand until EXCUTE clears them.
        self.excute("0.5", "10", "5")
        self.wait_lines()
        self.excute("-0.5", "10", "2")
        # One box for the single term, then one for each of i = 0, 1, 2. The
        # run waits at each: the single line comes only after the first OK,
        # the cumulative line only after the last.
        expected_first_line = ["", "Ｂ(p,n,r)=0.000000\n", "Ｂ(p,n,r)=0.000000\n", "Ｂ(p,n,r)=0.000000\n"]
        for k in range(4):
            box = "box %d" % (k + 1)
            self.assertEqual(self.wait_box(), ("Tolmav", P_NEGATIVE_BOX), box)
            self.assertTrue(self.driver.execute_script("return document.getElementById('Form1').inert"), box)
            self.assertEqual(text(self.driver, "Label5"), expected_first_line[k], box)
            self.assertEqual(text(self.driver, "Label6"), "", box)
            self.assertFalse(shown(self.driver, "Progress"), box + ": four boxes bring no progress dialog")
            self.dismiss_box()
        self.assertEqual(self.wait_lines(), ("Ｂ(p,n,r)=0.000000\n", "ΣＢ(r<=2)=0.000000\n"))
        self.assertFalse(shown(self.driver, "Box"))
        self.assertEqual(self.boxes_shown(), 4)

    def test_box_keeps_the_form_out_of_reach(self):
        self.excute("-0.5", "10", "2")
        self.wait_box()
        # Chromium reports the click as landing on the box, WebKit the field
        # as out of reach: either way it does not reach the field.
        with self.assertRaises((ElementClickInterceptedException, ElementNotInteractableException)):
            self.click("Edit1")
        self.dismiss_box()

    def test_cancel_in_a_storm_of_boxes(self):
        # p = 1.5, n = r = 10^6 raises r + 2 boxes. The fifth brings the
        # progress dialog, whose Cancel works while the box is up and ends
        # the run at once: no more boxes, the cumulative line empty.
        self.excute("1.5", "1000000", "1000000")
        for k in range(4):
            self.assertEqual(self.wait_box(), ("Tolmav", P_ABOVE_ONE_BOX))
            self.assertFalse(shown(self.driver, "Progress"))
            self.dismiss_box()
        self.assertEqual(self.wait_box(), ("Tolmav", P_ABOVE_ONE_BOX))
        wait(self.driver, lambda d: shown(d, "Progress"), 10, "no progress dialog with the fifth box")
        self.assertEqual(text(self.driver, "ProgressCancel"), "キャンセル")
        self.click("ProgressCancel")
        self.assertFalse(shown(self.driver, "Box"))
        self.assertEqual(self.wait_lines(5), ("Ｂ(p,n,r)=0.000000\n", ""))
        self.assertFalse(shown(self.driver, "Progress"))
        self.assertFalse(shown(self.driver, "Box"))
        self.assertEqual(self.boxes_shown(), 5)
        # The page goes on: a new run works.
        self.excute("0.5", "10", "5")
        self.assertEqual(self.wait_lines(), ("Ｂ(p,n,r)=0.246094\n", "ΣＢ(r<=5)=0.623047\n"))
        self.assertFalse(shown(self.driver, "Box"))

    def test_cancel_while_computing(self):
        # The worker's clock runs a hundred times fast, so that the widest
        # window computes for "seconds": the progress dialog comes after half
        # a second of that time, and Cancel reaches the run when it next
        # looks for one and ends it with the second line empty.
        anchor = 'importScripts("tolmav.js");'
        self.patched_site(anchor, "const realNow = performance.now.bind(performance);\n"
                                  "performance.now = () => realNow() * 100;\n" + anchor)
        self.excute("0.5", INT_MAX, INT_MAX)
        wait(self.driver, lambda d: shown(d, "Progress") or d.find_element(By.ID, "Button2").is_enabled(),
             60, "neither progress dialog nor end of run")
        if not shown(self.driver, "Progress"):
            self.skipTest("the run ended before half a second of computing")
        self.click("ProgressCancel")
        first, second = self.wait_lines(10)
        self.assertIn(first, ("", native_lines("0.5", INT_MAX, INT_MAX)[0]))
        self.assertEqual(second, "")
        self.assertFalse(shown(self.driver, "Progress"))
        self.assertFalse(shown(self.driver, "Box"))

    def test_fault_in_the_worker_is_shown_and_the_page_goes_on(self):
        # A copy of the site whose worker hands the core an address outside
        # its memory for the p text "@trap": a real WebAssembly trap. That
        # worker then takes no more runs, as an instance left broken by a
        # trap would not: the page must start a new one.
        anchor = "const texts = [p, n, r].map((t) => cString(mod, t));"
        self.patched_site(
            anchor, anchor + '\n  if (p === "@trap") { texts[0] = 0x7ffffff0; self.onmessage = null; }')
        self.excute("@trap", "10", "5")
        title, message = self.wait_box()
        self.assertEqual(title, "Tolmav")
        self.assertIn("RuntimeError", message)
        # A final "." is added after any character that sorts after it.
        self.assertLessEqual(message[-1], ".")
        self.assertTrue(shown(self.driver, "BoxIcon"))
        self.dismiss_box()
        self.assertEqual(self.wait_lines(), ("", ""))
        self.excute("0.5", "10", "5")
        self.assertEqual(self.wait_lines(30), ("Ｂ(p,n,r)=0.246094\n", "ΣＢ(r<=5)=0.623047\n"))

    def test_an_exceptions_text_ends_with_a_period_by_the_rule(self):
        # The words of a trap are the engine's own (WebKit's end with a
        # bracket, Chromium's with a letter), so the rule is checked on
        # exceptions whose words the test chooses, in every engine: a worker
        # that throws an Error with the n text as its message for the p text
        # "@throw". A final "." is added only after a character that sorts
        # after it.
        anchor = "const texts = [p, n, r].map((t) => cString(mod, t));"
        self.patched_site(anchor, anchor + '\n  if (p === "@throw") throw new Error(n);')
        cases = [
            ("ends in a letter x", "Error: ends in a letter x."),
            ("ends in a bracket (x)", "Error: ends in a bracket (x)"),
            ("ends in a period.", "Error: ends in a period."),
            ("ends in a slash /", "Error: ends in a slash /."),
            ("ends in a comma,", "Error: ends in a comma,"),
            ("", "Error."),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.excute("@throw", words, "5")
                title, message = self.wait_box()
                self.assertEqual((title, message), ("Tolmav", expected))
                self.assertTrue(shown(self.driver, "BoxIcon"))
                self.dismiss_box()
                self.assertEqual(self.wait_lines(), ("", ""))


class FormTest(PageTest):
    def test_tab_order(self):
        self.click("Edit1")
        order = ["Edit1"]
        for _ in range(4):
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
            order.append(self.driver.switch_to.active_element.get_attribute("id"))
        self.assertEqual(order, ["Edit1", "Edit2", "Edit3", "Button1", "Button2"])

    def test_fields_right_aligned_at_their_places(self):
        places = self.driver.execute_script("""
            const form = document.getElementById('Form1').getBoundingClientRect();
            return ['Edit1', 'Edit2', 'Edit3', 'Button1', 'Button2'].map((id) => {
              const e = document.getElementById(id), b = e.getBoundingClientRect();
              return [id, b.left - form.left, b.top - form.top, b.width, b.height,
                      getComputedStyle(e).textAlign];
            });""")
        self.assertEqual(places, [
            ["Edit1", 96, 104, 81, 20, "right"], ["Edit2", 208, 104, 81, 20, "right"],
            ["Edit3", 320, 104, 81, 20, "right"], ["Button1", 72, 64, 57, 25, "center"],
            ["Button2", 144, 64, 57, 25, "center"]])

    def test_result_lines_select_and_copy_whole(self):
        # The 282-digit line runs past the form's edge; selecting the line
        # still takes all of it.
        self.excute("0.99999", "0", "80")
        first, _ = self.wait_lines()
        selected = self.driver.execute_script("""
            const range = document.createRange();
            range.selectNodeContents(document.getElementById('Label5'));
            const s = getSelection(); s.removeAllRanges(); s.addRange(range);
            return s.toString();""")
        # (Chromium leaves the line feed out of the selection's text, WebKit keeps it.)
        self.assertEqual(selected.rstrip("\n"), first.rstrip("\n"))
        self.assertEqual(self.driver.execute_script(
            "const style = getComputedStyle(document.getElementById('Label5'));"
            "return style.userSelect || style.webkitUserSelect"), "text")

    def test_exit_ends_the_page(self):
        # EXIT during a run: the run stops and the page is left ended, or the
        # tab is closed where the browser lets a script close it.
        self.excute("0.5", INT_MAX, INT_MAX)
        self.click("Button1")
        if self.driver.window_handles:
            wait(self.driver, lambda d: shown(d, "Ended"), 10, "no ended state")
            self.assertFalse(shown(self.driver, "Fit"))
            self.assertFalse(shown(self.driver, "Progress"))
            self.assertFalse(shown(self.driver, "Box"))


class NarrowScreenTest(PageTest):
    width, height = 360, 640

    @unittest.skipIf(os.environ.get("TOLMAV_BROWSER") == "webkit",
                     "WebKitGTK's MiniBrowser keeps its window at least 447 px wide")
    def test_no_sideways_scroll(self):
        for p, n, r in [("0.5", "10", "5"), ("0.99999", "0", "80")]:
            with self.subTest(p=p, n=n, r=r):
                self.excute(p, n, r)
                self.wait_lines()
                metrics = self.driver.execute_script("""
                    const d = document.documentElement, form = document.getElementById('Form1');
                    return [d.scrollWidth, d.clientWidth, form.getBoundingClientRect().right];""")
                scroll_width, client_width, form_right = metrics
                self.assertLessEqual(scroll_width, client_width)
                self.assertLessEqual(form_right, 360)
                self.assertEqual(client_width, 360)


class OfflineTest(PageTest):
    def test_reload_without_network_after_one_visit(self):
        wait(self.driver, lambda d: d.execute_script(
            "return Boolean(navigator.serviceWorker && navigator.serviceWorker.controller) || "
            "(navigator.serviceWorker.ready.then(() => window.swReady = true), Boolean(window.swReady))"),
            60, "the service worker did not become ready")
        server = type(self).server
        server.stop()
        try:
            self.driver.refresh()
            wait(self.driver, lambda d: d.execute_script("return document.readyState") == "complete")
            self.assertEqual(self.driver.title, "TOLMAV")
            self.excute("0.5", "10", "5")
            self.assertEqual(self.wait_lines(60), ("Ｂ(p,n,r)=0.246094\n", "ΣＢ(r<=5)=0.623047\n"))
            self.assertFalse(shown(self.driver, "Box"), text(self.driver, "BoxText"))
        finally:
            server.start()


class NewVersionTest(PageTest):
    """A new build on the host replaces the cached one: the page offers it
    once something is typed, and reloads into it by itself otherwise."""

    def publish(self, site, mark):
        # What a new build changes: a file of the site and the version that
        # scripts/web.sh writes into the service worker.
        index = os.path.join(site, "index.html")
        source = pathlib.Path(index).read_text(encoding="utf-8")
        pathlib.Path(index).write_text(encoding="utf-8", data=source.replace("</body>", "<!-- %s -->\n</body>" % mark))
        sw = os.path.join(site, "sw.js")
        source = pathlib.Path(sw).read_text(encoding="utf-8")
        self.assertRegex(source, r'const VERSION = "[0-9a-f]+";')
        source = re.sub(r'const VERSION = "[0-9a-f]+";', 'const VERSION = "%s";' % mark, source)
        pathlib.Path(sw).write_text(encoding="utf-8", data=source)

    def check_for_update(self):
        self.driver.execute_script("navigator.serviceWorker.getRegistration().then((r) => r.update())")

    def page_has(self, mark):
        return mark in self.driver.page_source

    def caches(self):
        return self.driver.execute_async_script(
            "caches.keys().then(arguments[arguments.length - 1])")

    def test_new_version_replaces_the_cached_one(self):
        site = tempfile.mkdtemp(prefix="tolmav-versions-")
        self.addCleanup(shutil.rmtree, site, ignore_errors=True)
        shutil.copytree(browser.SITE, site, dirs_exist_ok=True)
        server = browser.Server(site)
        self.addCleanup(server.stop)
        self.open(server.url)
        wait(self.driver, lambda d: d.execute_script("return Boolean(navigator.serviceWorker.controller)"),
             60, "the service worker did not take over")
        first_caches = self.caches()
        self.assertEqual(len(first_caches), 1)

        # Something typed: the new version is offered, not forced.
        self.driver.find_element(By.ID, "Edit1").send_keys("0.25")
        self.publish(site, "abc123")
        self.check_for_update()
        wait(self.driver, lambda d: shown(d, "Update"), 60, "the new version was not offered")
        self.assertEqual(self.driver.find_element(By.ID, "Edit1").get_attribute("value"), "0.25")
        self.click("UpdateNow")
        wait(self.driver, lambda d: self.page_has("abc123"), 30, "no reload into the new version")
        self.assertEqual(self.caches(), ["tolmav-abc123"])

        # Nothing typed: the page reloads into the next version by itself.
        self.publish(site, "def456")
        self.check_for_update()
        wait(self.driver, lambda d: self.page_has("def456"), 60, "the page stayed on the old version")
        self.assertEqual(self.caches(), ["tolmav-def456"])
        self.excute("0.5", "10", "5")
        self.assertEqual(self.wait_lines(), ("Ｂ(p,n,r)=0.246094\n", "ΣＢ(r<=5)=0.623047\n"))


if __name__ == "__main__":
    if not os.path.isfile(os.path.join(browser.SITE, "worker", "tolmav.wasm")):
        sys.exit("page_test: no site in %s; run bash scripts/web.sh first" % browser.SITE)
    if not os.access(TOLMAV_CALC, os.X_OK):
        sys.exit("page_test: no native tolmav-calc at %s (set TOLMAV_CALC)" % TOLMAV_CALC)
    unittest.main()
