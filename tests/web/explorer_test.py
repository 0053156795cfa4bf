"""The explorer page as built for users, in headless chromium driven through chromium-driver.

Each test serves build/web/explorer on 127.0.0.1 with Python's own server, as scripts/explore
does, and holds what the page shows to what trelvo-sim (the linux build) prints for the same text.

    python3 explorer_test.py PAGE_FOLDER TRELVO_SIM OUTPUT_FOLDER [unittest arguments]
"""
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

PAGE, TRELVO_SIM, OUTPUT = sys.argv[1:4]
del sys.argv[1:4]
if not os.access(TRELVO_SIM, os.X_OK):
    sys.exit("the browser tests compare the page with %s: build the linux preset first"
             " (cmake --preset linux && cmake --build --preset linux)" % TRELVO_SIM)

# Texts that must never break the page: unknown names, non-finite tokens, a text far longer than
# any element's, nothing at all and a lone separator.
BAD_TEXTS = [
    ("unknown names", "1e4,shaker,,,,,,,,,,,,bump,-bump"),
    ("NaN and Inf tokens", "nan,inf,-inf,NaN,INF,1e999,-1e999,+nan"),
    ("1,000,000 characters", ("1e4," * 250000)[:1000000]),
    ("empty", ""),
    ("a lone comma", ","),
    ("milli, not mega", "1M,2m,,,,,,,,,,,,0.001,0.002"),
    ("bytes beyond ASCII", "1e4,\u00b5,\u6f22\u5b57,\U0001F600"),
    ("more tokens than parameters", ",".join(["1"] * 40)),
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def bits(value):
    return struct.pack(">d", value).hex()


def ulps(a, b):
    """How many doubles lie between two finite values of the same sign."""
    def ordered(x):
        i = struct.unpack(">q", struct.pack(">d", x))[0]
        return i if i >= 0 else -(i & 0x7FFFFFFFFFFFFFFF)
    return abs(ordered(a) - ordered(b))


def check_json(text):
    """What trelvo-sim check --json writes for the text, less its line end, as a parsed object.
    A text too long for a command line goes through a scenario, whose element it then is."""
    if len(text.encode()) < 100000:
        out = subprocess.run([TRELVO_SIM, "check", "--json", "--", text], capture_output=True)
        return out.stdout.decode(errors="replace").rstrip("\n"), None
    with tempfile.NamedTemporaryFile("w", suffix=".toml", delete=False) as f:
        f.write('[solver]\nend_time = 0.1\n[[node]]\nname = "wall"\nkind = "fixed"\n[[node]]\nname = "cart"\nkind = "mass"\n'
                'mass = 1\n[[element]]\nname = "e"\npins = { TR1 = "cart", TR2 = "wall" }\n'
                "extra_tokens = true\nparameters = " + json.dumps(text) + "\n")
    try:
        out = subprocess.run([TRELVO_SIM, "check", "--json", "--scenario", f.name],
                             capture_output=True)
    finally:
        os.unlink(f.name)
    element = json.loads(out.stdout)["elements"][0]
    del element["element"]
    return None, element


class Browser:
    def __init__(self):
        self.port = free_port()
        self.server = subprocess.Popen(
            [sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(self.port)],
            cwd=PAGE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.downloads = tempfile.mkdtemp(prefix="explorer-downloads.")
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu",
                         "--disable-dev-shm-usage", "--window-size=1400,1100",
                         "--no-first-run", "--disable-extensions"]:
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.execute_cdp_cmd("Page.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.1).close()
                break
            except OSError:
                time.sleep(0.05)

    def close(self):
        self.driver.quit()
        self.server.terminate()
        self.server.wait()

    @property
    def origin(self):
        return "http://127.0.0.1:%d" % self.port

    def open(self, fragment=""):
        self.driver.get(self.origin + "/index.html" + fragment)
        return self.settle()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def settle(self, timeout=120):
        """Waits until the page shows its latest edit; fails on a hang or a failed start."""
        end = time.time() + timeout
        while time.time() < end:
            state, shown, revision = self.js(
                "return [document.body.dataset.state, document.body.dataset.shown,"
                " window.explorer ? window.explorer.revision : -1]")
            if state == "failed":
                raise AssertionError("the page failed: " + self.js("return $('status').textContent"))
            if state == "ready" and shown == str(revision) and revision > 0:
                return
            time.sleep(0.02)
        raise AssertionError("the page did not settle within %d s" % timeout)

    def set_text(self, text):
        self.js("const t = $('text'); t.value = arguments[0];"
                " t.dispatchEvent(new Event('input', {bubbles: true}));", text)
        self.settle()

    def choose_example(self, index):
        self.js("const s = $('example'); s.value = String(arguments[0]);"
                " s.dispatchEvent(new Event('change'));", index)
        self.settle()

    def severe_logs(self):
        return [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]


class ExplorerPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = Browser()
        cls.browser.open()
        cls.examples = cls.browser.js(
            "return explorer.examples.map(e => ({file: e.file, name: e.name, text: e.text}))")

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def assertPageAlive(self):
        self.assertEqual(self.browser.js("return explorer.errors"), [])
        self.assertEqual(self.browser.severe_logs(), [])

    def test_loads_offline_without_errors(self):
        b = self.browser
        b.open()
        self.assertGreaterEqual(len(self.examples), 7)
        self.assertEqual(b.severe_logs(), [])
        resources = b.js("return performance.getEntriesByType('resource').map(r => r.name)")
        self.assertTrue(resources)
        for name in resources:
            self.assertTrue(name.startswith(b.origin + "/"), name)
        # The figure of docs/explorer.md: the second-step example with its zones.
        second = [i for i, e in enumerate(self.examples) if e["file"] == "second_step.toml"][0]
        b.choose_example(second)
        b.js("document.querySelector('[data-choice=\"slope\"]').click()")
        b.settle()
        b.driver.save_screenshot(os.path.join(OUTPUT, "explorer.png"))

    def check_page_against(self, label, text):
        b = self.browser
        b.set_text(text)
        page_text, page = b.js("return [explorer.checkJson, explorer.check]")
        written, parsed = check_json(text)
        if written is not None:
            self.assertEqual(page_text, written, label)
            parsed = json.loads(written)
        else:
            self.assertEqual(json.loads(page_text), parsed, label)
        # The table as the page shows it.
        rows = b.js("return Array.from($('check-table').tBodies[0].rows,"
                    " r => Array.from(r.cells, c => c.textContent))")
        self.assertEqual(len(rows), len(parsed["parameters"]), label)
        for row, p in zip(rows, parsed["parameters"]):
            token = "" if p["readAs"] == "missing" else '"' + p["token"] + '"'
            self.assertEqual(row[:5], [str(p["position"]), p["keyword"], p["unit"], token,
                                       p["readAs"]], label)
            if p["value"] is None:
                self.assertIn(row[5], ["host's value", "host curve"], label)
            else:
                self.assertEqual(bits(float(row[5])), bits(p["value"]), (label, p["keyword"]))
        # Each warning at its field, or at the text when it is about the whole text.
        shown = b.js("return Array.from(document.querySelectorAll('#fields .field-warnings li,"
                     " #text-warnings li'), li => [li.closest('tr') ?"
                     " Number(li.closest('tr').dataset.position) : 0, li.textContent])")
        count = len(b.js("return explorer.tables.parameters"))
        wanted = [[w["position"] if 1 <= w["position"] <= count else 0,
                   w["text"] + " [" + w["kind"] + "]"] for w in parsed["warnings"]]
        self.assertEqual(sorted(shown), sorted(wanted), label)
        fields = b.js("return Array.from(document.querySelectorAll('#fields input.token'),"
                      " i => i.value)")
        tokens = text.split(",") if text else []
        self.assertEqual(fields, (tokens + [""] * count)[:count], label)
        self.assertPageAlive()

    def test_checker_table_of_examples_and_bad_texts(self):
        for example in self.examples:
            with self.subTest(example=example["file"] + ": " + example["name"]):
                self.check_page_against(example["file"], example["text"])
        for label, text in BAD_TEXTS:
            with self.subTest(text=label):
                self.check_page_against(label, text)

    def test_characteristics_equal_trelvo_sim_curve(self):
        b = self.browser
        b.js("document.querySelector('[data-choice=\"KVSCRES\"]').click();"
             "document.querySelector('#output-list input[value=\"FSTF\"]').click();")
        report = []
        for index, example in enumerate(self.examples):
            b.choose_example(index)
            for sweep in ["DS", "DV"]:
                curve = b.js(
                    "const c = explorer.curves[arguments[0]];"
                    "const hex = a => Array.from(a, v => { const d = new DataView(new ArrayBuffer(8));"
                    " d.setFloat64(0, v); return d.getBigUint64(0).toString(16).padStart(16, '0'); });"
                    "return {options: c.options, columns: c.columns,"
                    " values: c.columns.map(n => hex(c.values[n]))};", sweep)
                o = curve["options"]
                with tempfile.TemporaryDirectory() as folder:
                    csv = os.path.join(folder, "curve.csv")
                    scenario = os.path.join(os.path.dirname(PAGE), "explorer", "examples",
                                            example["file"])
                    subprocess.run([TRELVO_SIM, "curve", scenario, "--element", example["name"],
                                    "--sweep", sweep, "--from", repr(o["from"]), "--to",
                                    repr(o["to"]), "--points", str(o["points"]), "--ds",
                                    repr(float(o["ds"])), "--dv", repr(float(o["dv"])),
                                    "--outputs", *o["outputs"], "-o", csv, "-q"],
                                   check=True)
                    with open(csv) as f:
                        lines = f.read().splitlines()
                where = "%s %s %s" % (example["file"], example["name"], sweep)
                self.assertEqual(lines[0].split(","), curve["columns"], where)
                rows = [line.split(",") for line in lines[1:]]
                self.assertEqual(len(rows), o["points"], where)
                differing, worst = 0, 0
                for c, column in enumerate(curve["values"]):
                    for r, page_bits in enumerate(column):
                        want = float(rows[r][c])
                        if page_bits != bits(want):
                            differing += 1
                            got = struct.unpack(">d", bytes.fromhex(page_bits))[0]
                            worst = max(worst, ulps(got, want))
                report.append("%s: %d of %d values differ, at most %d ulps"
                              % (where, differing, len(rows) * len(curve["columns"]), worst))
                # The module computes the laws with the same portable maths library as the native
                # build, so every value is the same double.
                self.assertEqual(differing, 0, "%s: %d values differ, at most %d ulps"
                                 % (where, differing, worst))
        with open(os.path.join(OUTPUT, "characteristic-differences.txt"), "w") as f:
            f.write("\n".join(report) + "\n")
        self.assertPageAlive()

    def test_fields_and_text_edit_each_other(self):
        b = self.browser
        b.set_text("")
        area = b.driver.find_element(By.ID, "text")
        area.send_keys("2e4,30")
        b.settle()
        fields = b.driver.find_elements(By.CSS_SELECTOR, "#fields input.token")
        self.assertEqual([f.get_attribute("value") for f in fields[:3]], ["2e4", "30", ""])
        # A field past the text's end grows the text by empty tokens; clearing it takes them back.
        fields[13].send_keys("-1m")
        b.settle()
        self.assertEqual(area.get_attribute("value"), "2e4,30,,,,,,,,,,,,-1m")
        self.assertEqual(b.js("return explorer.check.parameters[13].value"), -0.001)
        fields[13].send_keys(Keys.BACKSPACE * 3)
        b.settle()
        self.assertEqual(area.get_attribute("value"), "2e4,30")
        fields[0].clear()
        fields[0].send_keys("5e3")
        b.settle()
        self.assertEqual(area.get_attribute("value"), "5e3,30")
        # A logarithmic slider writes a rounded value into its field and the text.
        b.js("const s = document.querySelectorAll('#fields input.slider')[1];"
             "s.value = '500'; s.dispatchEvent(new Event('input'));")
        b.settle()
        self.assertEqual(area.get_attribute("value"), "5e3,1000")
        self.assertEqual(fields[1].get_attribute("value"), "1000")
        self.assertPageAlive()

    def test_link_round_trips_the_text(self):
        b = self.browser
        texts = ["1e4,,,,,,,,,,,,0.002,-0.002", "", ",", "a b,#x,%20,&y=1,?,\u00e9\u6f22\U0001F600",
                 " 1e4 , 2 ,\t3", "100%,50%25,#text=x"]
        for text in texts:
            with self.subTest(text=text):
                b.set_text(text)
                link = b.driver.find_element(By.ID, "link").get_attribute("href")
                self.assertEqual(link, b.driver.current_url)
                b.driver.get("about:blank")
                b.driver.get(link)
                b.settle()
                self.assertEqual(b.js("return $('text').value"), text)
                self.assertEqual(b.js("return explorer.checkJson"), check_json(text)[0])
        self.assertPageAlive()

    def test_downloaded_scenario_runs(self):
        b = self.browser
        for index, example in enumerate(self.examples):
            with self.subTest(example=example["file"] + ": " + example["name"]):
                b.choose_example(index)
                for old in os.listdir(b.downloads):
                    os.unlink(os.path.join(b.downloads, old))
                b.driver.find_element(By.ID, "download-scenario").click()
                path = os.path.join(b.downloads, "explored.toml")
                end = time.time() + 20
                while not os.path.exists(path) and time.time() < end:
                    time.sleep(0.05)
                with open(path) as f:
                    self.assertIn("parameters = " + json.dumps(example["text"]), f.read())
                with tempfile.TemporaryDirectory() as folder:
                    run = subprocess.run([TRELVO_SIM, path, "-q", "-o",
                                          os.path.join(folder, "run.csv")],
                                         capture_output=True, text=True)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(run.stderr, "")
        self.assertPageAlive()


if __name__ == "__main__":
    unittest.main()
