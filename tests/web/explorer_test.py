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
from selenium.webdriver.common.action_chains import ActionChains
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


def curve_table(options, scenario=None, element=None, text=None, served=None):
    """The CSV that trelvo-sim curve writes for a sweep of the page (its options), as bytes: of
    an example's element, or of a text whose names `served` gives constant values."""
    with tempfile.TemporaryDirectory() as folder:
        if scenario is None:
            scenario = os.path.join(folder, "names.toml")
            with open(scenario, "w") as f:
                f.write('[solver]\nend_time = 1\n[[node]]\nname = "wall"\nkind = "fixed"\n'
                        '[[node]]\nname = "cart"\nkind = "mass"\nmass = 1\n')
                for name, value in (served or {}).items():
                    if isinstance(value, tuple):
                        f.write("[[curve]]\nname = %s\nx = %r\ny = %r\n"
                                % (json.dumps(name), list(value[0]), list(value[1])))
                    else:
                        f.write("[[quantity]]\nname = %s\nkind = \"constant\"\nvalue = %r\n"
                                % (json.dumps(name), value))
                f.write('[[element]]\nname = "curve"\npins = { TR1 = "cart", TR2 = "wall" }\n'
                        "parameters = %s\n" % json.dumps(text))
            element = "curve"
        csv = os.path.join(folder, "curve.csv")
        command = [TRELVO_SIM, "curve", scenario, "--element", element, "--sweep",
                   options["sweep"], "--from", repr(options["from"]), "--to", repr(options["to"]),
                   "--points", str(options["points"]), "--ds", repr(float(options["ds"])),
                   "--dv", repr(float(options["dv"])), "-o", csv, "-q"]
        if text is not None:
            command += ["--text", text]
        subprocess.run(command + ["--outputs", *options["outputs"]], check=True,
                       capture_output=True)
        with open(csv, "rb") as f:
            return f.read()


def example_path(file):
    return os.path.join(PAGE, "examples", file)


def hex_values_js(sweep):
    """A script giving the page's curve of a sweep with its values as hex bit patterns."""
    return ("const c = explorer.curves['%s'];"
            "const hex = a => Array.from(a, v => { const d = new DataView(new ArrayBuffer(8));"
            " d.setFloat64(0, v); return d.getBigUint64(0).toString(16).padStart(16, '0'); });"
            "return c.error !== undefined ? {error: c.error} : {options: c.options,"
            " columns: c.columns, values: c.columns.map(n => hex(c.values[n]))};" % sweep)


def parsed_table(table):
    lines = table.decode().splitlines()
    return lines[0].split(","), [[float(v) for v in line.split(",")] for line in lines[1:]]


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

    def choose(self, file, name):
        index = self.js("return explorer.examples.findIndex(e => e.file === arguments[0]"
                        " && e.name === arguments[1])", file, name)
        assert index >= 0, (file, name)
        self.choose_example(index)

    def type_into(self, selector, value):
        """Sets a field of the page as typing would, and waits for the redrawn page."""
        self.js("const i = document.querySelector(arguments[0]); i.value = arguments[1];"
                " i.dispatchEvent(new Event('input', {bubbles: true}));", selector, value)
        self.settle()

    def click(self, selector):
        self.js("document.querySelector(arguments[0]).click()", selector)
        self.settle()

    def viewport(self, width, height):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        time.sleep(0.3)  # the plots follow the new width in the next frames

    def whole_window(self):
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        time.sleep(0.3)

    def download(self, selector, name):
        """Clicks a control that downloads `name` and gives the file's bytes."""
        path = os.path.join(self.downloads, name)
        if os.path.exists(path):
            os.unlink(path)
        self.js("document.querySelector(arguments[0]).click()", selector)
        end = time.time() + 20
        while not os.path.exists(path) and time.time() < end:
            time.sleep(0.05)
        time.sleep(0.2)
        with open(path, "rb") as f:
            return f.read()

    def legend(self, sweep):
        """The plot's legend rows: [name, value as shown, exact value or None]; the first row
        is the swept quantity with data-index of the point."""
        return self.js("return Array.from(document.querySelectorAll('#curve-' + arguments[0] +"
                       " ' .legend tr'), r => [r.cells[1].textContent,"
                       " r.querySelector('.value').textContent,"
                       " r.querySelector('.value').dataset.value || null, r.dataset.index || null])",
                       sweep)

    def hover(self, sweep, fraction_x, fraction_y=0.5):
        """Moves the mouse over the plot's drawing area, at a fraction of its width."""
        over = self.driver.find_element(By.CSS_SELECTOR, "#curve-%s .u-over" % sweep)
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", over)
        size = over.size
        ActionChains(self.driver).move_to_element_with_offset(
            over, int((fraction_x - 0.5) * size["width"]),
            int((fraction_y - 0.5) * size["height"])).perform()
        time.sleep(0.1)

    def drag(self, sweep, from_fraction, to_fraction):
        over = self.driver.find_element(By.CSS_SELECTOR, "#curve-%s .u-over" % sweep)
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", over)
        width = over.size["width"]
        ActionChains(self.driver).move_to_element_with_offset(
            over, int((from_fraction - 0.5) * width), 0).click_and_hold().move_by_offset(
            int((to_fraction - from_fraction) * width), 0).release().perform()
        self.settle()

    def x_scale(self, sweep):
        return self.js("const u = explorer.plots[arguments[0]].plot;"
                       " return [u.scales.x.min, u.scales.x.max]", sweep)

    def tick_labels(self, sweep, axis):
        return self.js("return explorer.plots[arguments[0]].plot.axes[arguments[1]]._values",
                       sweep, axis)

    def screenshot(self, name, selector=None, part=None):
        """The window (scrolled to `selector`), or only the element `part`, into OUTPUT."""
        path = os.path.join(OUTPUT, name)
        if part:
            self.driver.find_element(By.CSS_SELECTOR, part).screenshot(path)
            return
        if selector:
            self.js("document.querySelector(arguments[0]).scrollIntoView()", selector)
            time.sleep(0.1)
        self.driver.save_screenshot(path)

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
        # A DV for the DS sweep and a DS for the DV sweep, so that a module that read one for the
        # other would differ.
        b.type_into("#sweep-DS .fixed", "0.05")
        b.type_into("#sweep-DV .fixed", "0.0025")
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


    # --- never a stale or silent curve ---

    def test_uncomputable_text_leaves_no_curve_standing(self):
        b = self.browser
        b.choose("backlash_contact.toml", "stop")
        b.click("#output-list input[value='FSTF']")
        b.set_text("50000,,,,,,,,,,,,0.002,-0.002")
        self.assertEqual(b.js("return Math.max(...explorer.curves.DS.values.force)"), 100.0)
        for token in ["2O", "NaN", "1e999"]:
            with self.subTest(token=token):
                b.set_text("50000,%s,,,,,,,,,,,0.002,-0.002" % token)
                shown = b.js(
                    "const f = document.querySelector('#curve-DS figure');"
                    "return {failed: f.classList.contains('failed'),"
                    " reason: f.querySelector('.plot-error').hidden ? '' :"
                    " f.querySelector('.plot-error').textContent,"
                    " drawn: explorer.plots.DS.plot.data.slice(1).flat().filter(v => v !== null),"
                    " names: Array.from(document.querySelectorAll('#names-table tr'),"
                    " r => r.dataset.name), hidden: $('names').hidden}")
                self.assertTrue(shown["failed"], token)
                self.assertIn("'%s'" % token, shown["reason"])
                self.assertEqual(shown["drawn"], [], "the last curve still stands")
                self.assertEqual((shown["hidden"], shown["names"]), (False, [token]))
        b.screenshot("explorer-no-curve.png", part="#curve-DS")
        # A test value for the name draws the curve, as trelvo-sim draws it with the name served.
        b.type_into("#names-table input.value", "60")
        curve = b.js(hex_values_js("DS"))
        self.assertNotIn("error", curve)
        served = {"1e999": 60.0}
        columns, rows = parsed_table(curve_table(curve["options"], text=b.js("return $('text').value"),
                                                 served=served))
        self.assertEqual(columns, curve["columns"])
        self.assertEqual([bits(r[1]) for r in rows], curve["values"][1])
        b.screenshot("explorer-test-value.png", part="#names")
        # The downloaded scenario serves the name with its test value.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "explored.toml")
            with open(path, "wb") as f:
                f.write(b.download("#download-scenario", "explored.toml"))
            run = subprocess.run([TRELVO_SIM, path, "-q", "-o", os.path.join(folder, "run.csv")],
                                 capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)  # it warns of the name 1e999
        # The link carries the test value: opened anew it draws the same curve.
        link = b.driver.find_element(By.ID, "link").get_attribute("href")
        b.driver.get("about:blank")
        b.driver.get(link)
        b.settle()
        self.assertEqual(b.js("return document.querySelector('#names-table input.value').value"),
                         "60")
        self.assertEqual(b.js(hex_values_js("DS")), curve)
        # A curve's name gets positions and forces; read as typed, apart by blanks.
        text = "1e4,,,,,,,,,,,,,,,,,,,,,,,,bump"
        b.set_text(text)
        b.type_into("#names-table input.x", "-0.004 -0.001 0.001 0.004")
        self.assertIn("as many forces as positions", b.js("return $('names').textContent"))
        b.type_into("#names-table input.y", "-60 0 0 60")
        curve = b.js(hex_values_js("DS"))
        self.assertNotIn("error", curve)
        served = {"bump": ((-0.004, -0.001, 0.001, 0.004), (-60.0, 0.0, 0.0, 60.0))}
        columns, rows = parsed_table(curve_table(curve["options"], text=text, served=served))
        self.assertEqual([bits(r[1]) for r in rows], curve["values"][1])
        self.assertPageAlive()

    def test_messages_once_and_none_of_time_steps(self):
        b = self.browser
        b.set_text(",".join(["1"] * 40))
        shown = b.js("return Array.from($('curve-messages').children, li => li.textContent)")
        self.assertEqual(shown, ["DS and DV sweeps: Trelvo1: Too many parameters in model"
                                 " definition!"])
        # The DV sweep at a DS below the backlash from a DS0 above it jumps the range at its
        # first point; a static characteristic has no time steps to speak of.
        b.set_text("1e4,,,,,,,,,,,,0.001,-0.001,,,,,,,,,,,,,,,,,0.01")
        b.type_into("#sweep-DV .fixed", "-0.002")
        self.assertTrue(b.js("return explorer.curves.DV.messages.some("
                             "m => m.text.includes('not hit due to hmin'))"))
        self.assertEqual(b.js("return $('curve-messages').children.length"), 0)
        self.assertPageAlive()

    # --- input hygiene ---

    def test_decimal_comma_in_a_field(self):
        b = self.browser
        b.set_text("1e4,30,,,,,,,,,,,0.002,-0.002")
        fields = b.driver.find_elements(By.CSS_SELECTOR, "#fields input.token")
        fields[0].clear()
        fields[0].send_keys("12,5")
        b.settle()
        self.assertEqual(b.js("return $('text').value"), "12.5,30,,,,,,,,,,,0.002,-0.002")
        self.assertEqual(fields[0].get_attribute("value"), "12.5")
        values = b.js("return explorer.check.parameters.map(p => p.value)")
        self.assertEqual(values[1], 30.0)
        self.assertEqual(values[12:14], [0.002, -0.002])
        self.assertIn("decimal point", b.js("return document.querySelector("
                                             "'#fields tr .field-notes').textContent"))
        # A second separator is refused, the field marked, and no token moves along.
        fields[1].clear()
        fields[1].send_keys("1,000,000")
        b.settle()
        self.assertEqual(fields[1].get_attribute("aria-invalid"), "true")
        self.assertIn("not taken", b.js("return document.querySelectorAll('#fields tr')[2]"
                                        ".querySelector('.field-notes').textContent"))
        self.assertEqual(b.js("return explorer.check.tokenCount"), 14)
        self.assertEqual(b.js("return explorer.check.parameters[12].value"), 0.002)
        b.screenshot("explorer-decimal-comma.png", "#fields")
        self.assertPageAlive()

    def test_sweep_fields_marked_with_the_value_used(self):
        b = self.browser
        b.set_text("1e4,30")
        b.click("#sweep-DS .auto")
        cases = [
            ("#sweep-DS .from", "-5mm", "from", -0.01),
            ("#sweep-DS .from", "-0,005", "from", -0.005),
            ("#sweep-DS .points", "1000000", "points", 100000),
            ("#sweep-DS .points", "1", "points", 2),
            ("#sweep-DS .fixed", "fast", "dv", 0.0),
        ]
        for selector, typed, option, used in cases:
            with self.subTest(typed=typed):
                b.type_into(selector, typed)
                self.assertEqual(b.js("return explorer.curves.DS.options[arguments[0]]", option),
                                 used)
                marked = b.js("const i = document.querySelector(arguments[0]);"
                              " return [i.getAttribute('aria-invalid'),"
                              " $('sweep-DS').querySelector('.sweep-notes').textContent]", selector)
                if typed == "-0,005":
                    self.assertEqual(marked[0], None)
                    self.assertIn("decimal point", marked[1])
                else:
                    self.assertEqual(marked[0], "true")
                    self.assertIn("used", marked[1])
                b.type_into(selector, {"from": "-0.01", "points": "2001", "dv": "0"}[option])
        self.assertPageAlive()

    def test_white_space_tokens_warned_as_trelvo_sim_check_warns_them(self):
        b = self.browser
        text = "1e4, ,\t,\n,  \t"  # a text area holds no \r: it keeps line ends as \n
        b.set_text(text)
        self.assertEqual(b.js("return explorer.checkJson"), check_json(text)[0])
        kinds = b.js("return Array.from(document.querySelectorAll('#fields .field-warnings li'),"
                     " li => [Number(li.closest('tr').dataset.position), li.dataset.kind])")
        self.assertEqual(kinds, [[p, "name-with-blanks"] for p in [2, 3, 4, 5]])

    def test_every_field_shows_its_unit_and_names_it(self):
        b = self.browser
        rows = b.js("return Array.from(document.querySelectorAll('#fields tbody tr'), r =>"
                    " [r.dataset.keyword, r.querySelector('.unit').textContent,"
                    " r.querySelector('input.token').getAttribute('aria-label')])")
        units = {p["keyword"]: p["unit"] for p in b.js("return explorer.check.parameters")}
        tables = {p["keyword"]: p for p in b.js("return explorer.tables.parameters")}
        for keyword, unit, label in rows:
            self.assertEqual(unit, units[keyword], keyword)
            self.assertTrue(label.startswith(keyword + ", "), label)
            self.assertIn(unit or "no unit", label)
            self.assertIn(tables[keyword]["description"].split(" [")[0], label)
        for keyword in ["CPGR", "KPGR", "CDGR", "KDGR"]:
            self.assertNotEqual(units[keyword], "", keyword)

    # --- axes an engineer reads ---

    def test_one_sided_limit_gives_a_range_around_the_contact(self):
        b = self.browser
        b.choose("end_stop.toml", "buffer")
        o = b.js("return explorer.curves.DS.options")
        self.assertEqual((o["from"], o["to"]), (-0.02, 0.02))
        labels = b.tick_labels("DS", 0)
        self.assertEqual(len(set(labels)), len(labels), labels)
        self.assertIn("DS [mm]", b.js("return explorer.plots.DS.titles[0]"))
        self.assertIn("one-sided", b.js("return document.querySelector('#curve-DS .plot-notes')"
                                        ".textContent"))
        self.assertIn("backlash (none: −1e16) … 10 mm",
                      b.js("return document.querySelector('#curve-DS figcaption').textContent"))
        b.screenshot("explorer-end-stop.png", part="#curve-DS")
        self.assertPageAlive()

    def test_tick_labels_differ_at_every_range_and_fit_their_axis(self):
        b = self.browser
        b.click("#sweep-DS .auto")
        for text, frm, to, unit in [("1e4,,,,,,,,,,,,0.001,-0.001", "-0.002", "0.002", "mm"),
                                    ("1e4", "-2e-5", "2e-5", "µm"),
                                    ("1e12", "-1", "1", "m")]:
            with self.subTest(text=text, range=(frm, to)):
                b.set_text(text)
                b.type_into("#sweep-DS .from", frm)
                b.type_into("#sweep-DS .to", to)
                labels = b.tick_labels("DS", 0)
                self.assertGreaterEqual(len(labels), 3)
                self.assertEqual(len(set(labels)), len(labels), labels)
                self.assertEqual(b.js("return explorer.plots.DS.titles[0]"), "DS [%s]" % unit)
                # The force axis is as wide as its widest label needs.
                fit = b.js("const u = explorer.plots.DS.plot, a = u.axes[1];"
                           "const c = document.createElement('canvas').getContext('2d');"
                           "c.font = a.font[0]; return [a._size,"
                           " Math.max(...a._values.map(v => c.measureText(v).width)), a._values]")
                self.assertGreaterEqual(fit[0], fit[1] + 10 + 4 + 20, fit)
                self.assertLessEqual(max(len(v) for v in fit[2]), 7, fit[2])
        # Zoomed into a twentieth of the range, about the limit, the labels still differ.
        b.set_text("1e4,,,,,,,,,,,,0.001,-0.001")
        b.type_into("#sweep-DS .from", "-0.002")
        b.type_into("#sweep-DS .to", "0.002")
        b.js("explorer.plots.DS.zoomTo(0.0009, 0.0011)")
        labels = b.tick_labels("DS", 0)
        self.assertEqual(len(set(labels)), len(labels), labels)
        self.assertGreaterEqual(len(labels), 3)
        b.screenshot("explorer-zoomed-ticks.png", part="#curve-DS")
        self.assertPageAlive()

    def test_shallow_slopes_are_drawn_without_pixel_steps(self):
        b = self.browser
        # Inside the backlash CBKL gives 0.2 N over the range of a 40 N axis: a line that rises
        # by a pixel or two over 300, which snapped to whole pixels would be a staircase.
        b.set_text("1e4,,,,,,,,,,,,0.002,-0.002,100")
        centres = b.js(
            "const u = explorer.plots.DS.plot, c = u.ctx.canvas, ctx = c.getContext('2d');"
            "const x0 = Math.ceil(u.valToPos(-0.0018, 'x', true)),"
            " x1 = Math.floor(u.valToPos(0.0018, 'x', true));"
            "const y0 = Math.floor(u.valToPos(1, 'N', true)), y1 = Math.ceil(u.valToPos(-1, 'N', true));"
            "const img = ctx.getImageData(x0, y0, x1 - x0, y1 - y0), w = x1 - x0, out = [];"
            "for (let x = 0; x < w; ++x) { let s = 0, m = 0;"
            "  for (let y = 0; y < y1 - y0; ++y) { const k = 4 * (y * w + x);"
            "    const ink = img.data[k + 3] * (255 - img.data[k]) / 255;"
            "    s += ink; m += ink * y; }"
            "  if (s > 0) out.push(m / s); }"
            "return out;")
        self.assertGreater(len(centres), 100)
        # Snapped, the line's centre stays put for a stretch and then jumps; drawn as it is, it
        # creeps from column to column.
        jump = max(abs(b - a) for a, b in zip(centres, centres[1:]))
        self.assertLess(jump, 0.3, "the line moves in steps of whole pixels")
        self.assertGreater(len(set(round(c, 2) for c in centres)), 12)

    # --- a datasheet plot ---

    def test_hover_read_out_equals_trelvo_sim_curve(self):
        b = self.browser
        b.choose("second_step.toml", "buffer")
        b.click("#output-list input[value='FSTF']")
        b.type_into("#sweep-DS .fixed", "0.1")
        curve = b.js(hex_values_js("DS"))
        o = curve["options"]
        columns, rows = parsed_table(curve_table(o, example_path("second_step.toml"), "buffer"))
        self.assertEqual(columns, ["DS", "force", "FSTF"])
        for fraction in [0.1, 0.37, 0.5, 0.81]:
            with self.subTest(fraction=fraction):
                b.hover("DS", fraction)
                legend = b.legend("DS")
                index = int(legend[0][3])
                self.assertAlmostEqual(index / (o["points"] - 1), fraction, delta=0.02)
                exact = [float(legend[0][2]), float(legend[1][2]), float(legend[2][2])]
                self.assertEqual([bits(v) for v in exact], [bits(v) for v in rows[index]])
                # The slope at the point: the central difference of the force.
                a, c = max(0, index - 1), min(len(rows) - 1, index + 1)
                slope = (rows[c][1] - rows[a][1]) / (rows[c][0] - rows[a][0])
                self.assertEqual(legend[-1][0], "dF/dDS")
                self.assertEqual(bits(float(legend[-1][2])), bits(slope))
                # As shown: five digits with the unit's prefix.
                for (name, shown, value, _), unit in zip(legend[:3], ["m", "N", "N"]):
                    number, shown_unit = shown.replace("\u2212", "-").split(" ")
                    scale = {"m" + unit: 1e-3, "µ" + unit: 1e-6, "k" + unit: 1e3, unit: 1.0}
                    self.assertAlmostEqual(float(number) * scale[shown_unit], float(value),
                                           delta=abs(float(value)) * 1e-4 + 1e-12, msg=shown)
        b.screenshot("explorer-read-out.png", part="#curve-DS")
        # A touch reads the curve as the mouse does.
        over = b.js("const r = document.querySelector('#curve-DS .u-over')"
                    ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]")
        for kind, points in [("touchStart", [{"x": over[0] + 0.25 * over[2],
                                              "y": over[1] + over[3] / 2}]), ("touchEnd", [])]:
            b.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                     {"type": kind, "touchPoints": points})
        time.sleep(0.1)
        index = int(b.legend("DS")[0][3])
        self.assertAlmostEqual(index / (o["points"] - 1), 0.25, delta=0.02)
        self.assertEqual(bits(float(b.legend("DS")[1][2])), bits(rows[index][1]))
        self.assertPageAlive()

    def test_csv_export_equals_trelvo_sim_curve_byte_for_byte(self):
        b = self.browser
        b.click("#output-list input[value='FSTF']")
        b.click("#output-list input[value='FFRC']")
        for file, name in [("second_step.toml", "buffer"), ("end_stop.toml", "buffer"),
                           ("characteristic_curve.toml", "stop")]:
            b.choose(file, name)
            b.type_into("#sweep-DS .fixed", "-0.3")
            for sweep in ["DS", "DV"]:
                with self.subTest(example=file, sweep=sweep):
                    page = b.download("#curve-%s .csv" % sweep, "characteristic-%s.csv" % sweep)
                    o = b.js("return explorer.curves[arguments[0]].options", sweep)
                    self.assertEqual(page, curve_table(o, example_path(file), name))
        self.assertPageAlive()

    def test_png_export_is_the_plot_with_its_legend(self):
        b = self.browser
        b.choose("second_step.toml", "buffer")
        b.click("[data-choice='zone']")
        png = b.download("#curve-DS .png", "characteristic-DS.png")
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        width, height = struct.unpack(">II", png[16:24])
        plot = b.js("const c = explorer.plots.DS.plot.ctx.canvas; return [c.width, c.height]")
        self.assertEqual(width, plot[0])
        self.assertGreater(height, plot[1] + 3 * 18)
        with open(os.path.join(OUTPUT, "explorer-export.png"), "wb") as f:
            f.write(png)

    def test_zoom_survives_edits_until_reset(self):
        b = self.browser
        b.choose("backlash_contact.toml", "stop")
        full = b.x_scale("DS")
        b.drag("DS", 0.55, 0.8)
        zoomed = b.x_scale("DS")
        self.assertGreater(zoomed[0], full[0])
        self.assertLess(zoomed[1], full[1])
        self.assertFalse(b.js("return document.querySelector('#curve-DS .reset').disabled"))
        force_before = b.js("return explorer.plots.DS.plot.scales.N.max")
        b.set_text("20000,,,,,,,,,,,,0.002,-0.002,0")
        self.assertEqual(b.x_scale("DS"), zoomed)
        # The force axis follows the curve in view.
        self.assertGreater(b.js("return explorer.plots.DS.plot.scales.N.max"), force_before)
        b.click("[data-choice='slope']")  # a curve more: a plot anew, the same view
        self.assertEqual(b.x_scale("DS"), zoomed)
        b.screenshot("explorer-zoom.png", part="#curve-DS")
        b.click("#curve-DS .reset")
        self.assertEqual(b.x_scale("DS"), full)
        self.assertTrue(b.js("return document.querySelector('#curve-DS .reset').disabled"))
        b.click("[data-choice='slope']")
        self.assertPageAlive()

    def test_legend_names_each_curve_once_each_in_its_own_style(self):
        b = self.browser
        b.choose("second_step.toml", "buffer")
        b.click("[data-choice='KVSCRES']")
        self.assertTrue(b.js("return document.querySelector('#output-list input[value=KVSCRES]')"
                             ".checked"))
        for choice in ["slope", "zone"]:
            b.click("[data-choice='%s']" % choice)
        for output in ["FSTF", "FSTFSTP"]:
            b.click("#output-list input[value='%s']" % output)
        names = [row[0] for row in b.legend("DS")[1:]]
        self.assertEqual(names, ["force [N]", "stiffness dF/dDS [N/m]", "FSTF [N]",
                                 "KVSCRES [Ns/m]", "FSTFSTP [N]", "zone"])
        styles = b.js("return explorer.plots.DS.plot.series.slice(1).map(s =>"
                      " [s._stroke || s.stroke, JSON.stringify(s.dash)])")
        self.assertEqual(len(set(map(tuple, styles))), len(styles), styles)
        self.assertEqual(len(set(s[0] for s in styles)), len(styles), styles)
        self.assertEqual(b.js("return explorer.plots.DS.titles"),
                         {"0": "DS [mm]", "1": "force [N]", "2": "stiffness [kN/m]",
                          "3": "damping [Ns/m]", "4": "zone"})
        b.screenshot("explorer-outputs.png", part="#curve-DS")
        # The list's KVSCRES box is the damping box above.
        b.click("#output-list input[value='KVSCRES']")
        self.assertFalse(b.js("return document.querySelector('[data-choice=KVSCRES]').checked"))
        self.assertPageAlive()

    # --- the DV sweep ---

    def test_dv_sweep_stands_outside_the_backlash(self):
        b = self.browser
        for file, name, kvsc in [("end_stop.toml", "buffer", 60), ("gear_backlash_sine.toml",
                                 "mesh", 0.5), ("two_mass_chain.toml", "hitch", 100)]:
            with self.subTest(example=file + ": " + name):
                b.choose(file, name)
                ds = b.js("return explorer.curves.DV.options.ds")
                lower, upper = b.js("return limitsOf(explorer.check).backlash")
                self.assertFalse(lower < ds < upper, (ds, lower, upper))
                force = b.js("return Array.from(explorer.curves.DV.values.force)")
                self.assertAlmostEqual((force[-1] - force[0]) / 2, kvsc, delta=kvsc * 1e-9)
                self.assertIn("outside the backlash", b.js(
                    "return document.querySelector('#curve-DV .plot-notes').textContent"))
        b.screenshot("explorer-dv-sweep.png", part="#curve-DV")
        self.assertPageAlive()

    # --- links ---

    def test_link_reopens_the_example_with_its_curves(self):
        b = self.browser
        b.choose("characteristic_curve.toml", "stop")
        b.click("#output-list input[value='FSTFCH_VAL']")
        b.type_into("#sweep-DS .fixed", "0.2")
        before = {sweep: b.js(hex_values_js(sweep)) for sweep in ["DS", "DV"]}
        self.assertNotIn("error", before["DS"])
        link = b.driver.find_element(By.ID, "link").get_attribute("href")
        b.driver.get("about:blank")
        b.driver.get(link)
        b.settle()
        after = {sweep: b.js(hex_values_js(sweep)) for sweep in ["DS", "DV"]}
        self.assertEqual(after, before)
        self.assertEqual(b.js("return [explorer.scenario.file, explorer.scenario.element]"),
                         ["characteristic_curve.toml", "stop"])
        self.assertEqual(b.js("return $('example').selectedOptions[0].textContent.split(' ')[0]"),
                         "characteristic_curve.toml:")
        self.assertNotIn("'curve'", b.js("return $('curve-messages').textContent"))
        self.assertPageAlive()

    def test_copy_link_of_a_text_too_long_copies_nothing(self):
        b = self.browser
        b.set_text("1e4,30")
        b.js("window.copied = [];"
             "navigator.clipboard.writeText = t => { copied.push(t); return Promise.resolve(); };"
             "document.execCommand = () => { copied.push(document.activeElement.value); return true; };")
        b.click("#copy-link")
        self.assertEqual(len(b.js("return copied")), 1)
        self.assertIn("#text=1e4%2C30", b.js("return copied[0]"))
        b.set_text(("1e4," * 250000)[:1000000])
        b.click("#copy-link")
        self.assertEqual(len(b.js("return copied")), 1, "a stale link was copied")
        self.assertIn("too long", b.js("return $('status').textContent"))
        self.assertNotIn("1e4%2C30", b.driver.current_url)
        self.assertPageAlive()

    # --- layout, keyboard and help ---

    def test_no_sideways_scroll_at_800_by_600(self):
        b = self.browser
        b.choose("second_step.toml", "buffer")
        b.viewport(800, 600)
        try:
            b.settle()
            sizes = b.js("return [document.documentElement.scrollWidth,"
                         " document.documentElement.clientWidth,"
                         " ...['DS', 'DV'].map(s => explorer.plots[s].plot.root"
                         ".getBoundingClientRect().right)]")
            self.assertLessEqual(sizes[0], sizes[1], sizes)
            for right in sizes[2:]:
                self.assertLessEqual(right, sizes[1], sizes)
            # One column: the curves under the fields, as wide as the page.
            panes = b.js("return ['editor-pane', 'result-pane'].map(id =>"
                         " $(id).getBoundingClientRect()).map(r => [r.left, r.top, r.width])")
            self.assertEqual(panes[0][0], panes[1][0], panes)
            self.assertGreater(panes[1][1], panes[0][1], panes)
            self.assertGreater(panes[1][2], 0.9 * (sizes[1] - 32), panes)
            b.screenshot("explorer-800x600.png", "#curves")
            # Two columns again from 1000 px on, and the plots follow the width.
            widths = []
            for width in [1100, 1400]:
                b.viewport(width, 900)
                widths.append(b.js("return explorer.plots.DS.plot.width"))
            self.assertGreater(widths[1], widths[0] + 100, widths)
        finally:
            b.whole_window()
        self.assertPageAlive()

    def test_keyboard_reaches_the_curves_and_reads_them(self):
        b = self.browser
        b.choose("backlash_contact.toml", "stop")
        area = b.driver.find_element(By.ID, "text")
        area.click()
        active = lambda: b.js("const a = document.activeElement;"
                              " return a.className + '|' + (a.closest('[id]') || {}).id")
        area.send_keys(Keys.TAB)
        self.assertIn("curves", b.js("return document.activeElement.textContent"))
        b.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.assertEqual(active(), "from|sweep-DS")
        for presses in range(1, 9):
            b.driver.switch_to.active_element.send_keys(Keys.TAB)
            if "plot" in active().split("|")[0]:
                break
        self.assertIn("plot", active())
        self.assertLessEqual(presses, 8)
        plot = b.driver.switch_to.active_element
        plot.send_keys(Keys.ARROW_RIGHT)
        index = b.legend("DS")[0][3]
        self.assertIsNotNone(index)
        plot.send_keys(Keys.ARROW_RIGHT)
        self.assertGreater(int(b.legend("DS")[0][3]), int(index))
        plot.send_keys("+")
        self.assertIsNotNone(b.js("return explorer.plots.DS.zoom"))
        plot.send_keys("0")
        self.assertIsNone(b.js("return explorer.plots.DS.zoom"))
        # The plot's text alternative tells its range and limits.
        label = b.js("return document.querySelector('#curve-DS .plot').getAttribute('aria-label')")
        self.assertIn("DS from −4 mm to 4 mm", label)
        self.assertIn("backlash −2 mm … 2 mm", label)
        self.assertPageAlive()

    def test_help_explains_and_links_the_guides(self):
        b = self.browser
        b.click("#help summary")
        text = b.js("return $('help').textContent")
        for words in ["DS", "DV", "TR1", "zone", "viscous pull", "one-sided"]:
            self.assertIn(words, text)
        for guide in ["docs/parameters.md", "docs/contact-modelling.md"]:
            status = b.js("return fetch(document.querySelector('#help a[href=\"' + arguments[0] +"
                          " '\"]').href).then(r => r.status)", guide)
            self.assertEqual(status, 200, guide)
        b.screenshot("explorer-help.png", part="#help")

    def test_log_sliders_move_a_decade_a_tenth_and_step_1_2_5(self):
        b = self.browser
        b.set_text("1148,30,,,,,,,,,,,0.002,-0.002")
        sliders = b.driver.find_elements(By.CSS_SELECTOR, "#fields input.slider")
        values = []
        for at in ["300", "400", "500"]:
            b.js("const s = arguments[0]; s.value = arguments[1];"
                 " s.dispatchEvent(new Event('input'))", sliders[0], at)
            b.settle()
            values.append(b.js("return explorer.check.parameters[0].value"))
        self.assertEqual(values, [1000.0, 10000.0, 100000.0])
        b.set_text("1148,30,,,,,,,,,,,0.002,-0.002")
        steps = []
        for key in [Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_RIGHT, Keys.ARROW_LEFT,
                    Keys.ARROW_LEFT, Keys.ARROW_LEFT]:
            sliders[0].send_keys(key)
            b.settle()
            steps.append(b.js("return explorer.check.parameters[0].value"))
        self.assertEqual(steps, [2000.0, 5000.0, 10000.0, 5000.0, 2000.0, 1000.0])
        # A linear slider takes its range around the value it is let go at.
        b.js("const s = arguments[0]; s.value = '1000'; s.dispatchEvent(new Event('input'));"
             " s.dispatchEvent(new Event('change'))", sliders[12])
        b.settle()
        self.assertLess(int(sliders[12].get_attribute("value")), 1000)
        self.assertPageAlive()

if __name__ == "__main__":
    unittest.main()
