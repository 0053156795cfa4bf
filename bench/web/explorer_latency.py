"""How long the explorer page takes from a keystroke to its redrawn characteristics, and how large
it is: a benchmark, not a test.

Headless chromium types into the parameter text of an example; each keystroke is timed from the
page's input event to the frame after both 2,001-point characteristics (force against DS and
against DV) and the checker's table are redrawn. Prints the median and the 90th percentile over
the keystrokes of each example, and the sizes of the module, the page and the guides beside it.

    /usr/bin/python3 bench/web/explorer_latency.py build/web/explorer [keystrokes]
"""
import gzip
import os
import socket
import statistics
import subprocess
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

page = sys.argv[1]
keystrokes = int(sys.argv[2]) if len(sys.argv) > 2 else 100

with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(port)],
                          cwd=page, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--window-size=1400,1100"]:
    options.add_argument(argument)
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def settle():
    while True:
        state, shown, revision = driver.execute_script(
            "return [document.body.dataset.state, document.body.dataset.shown, explorer.revision]")
        if state == "ready" and shown == str(revision) and revision > 0:
            return
        time.sleep(0.005)


try:
    time.sleep(0.3)
    driver.get("http://127.0.0.1:%d/index.html" % port)
    settle()
    examples = driver.execute_script("return explorer.examples.map(e => e.file + ': ' + e.name)")
    points = driver.execute_script("return explorer.curves.DS.points")
    print("keystroke to redrawn characteristics (DS and DV, %d points each), %d keystrokes each"
          % (points, keystrokes))
    area = driver.find_element(By.ID, "text")
    for index, name in enumerate(examples):
        driver.execute_script("const s = $('example'); s.value = String(arguments[0]);"
                              " s.dispatchEvent(new Event('change'));", index)
        settle()
        area.send_keys(Keys.END)
        driver.execute_script("explorer.latency.length = 0")
        for k in range(keystrokes):
            area.send_keys("0" if k % 2 == 0 else Keys.BACKSPACE)
            settle()
        times = driver.execute_script("return explorer.latency")
        times.sort()
        print("  %-36s median %6.1f ms   90th percentile %6.1f ms"
              % (name, statistics.median(times), times[int(0.9 * (len(times) - 1))]))
finally:
    driver.quit()
    server.terminate()

print("sizes (bytes, and gzip -9 as a server would send them)")
parts = {}  # what each part of the folder weighs: [bytes, gzipped]
for folder, _, files in sorted(os.walk(page)):
    for f in sorted(files):
        path = os.path.join(folder, f)
        data = open(path, "rb").read()
        packed = len(gzip.compress(data, 9))
        where = os.path.relpath(path, page).split(os.sep)[0]
        part = (f if f.startswith("trelvo1-explorer") else
                "the guides it links to (docs/)" if where == "docs" else
                "the examples (examples/)" if where == "examples" else "the page's own files")
        total = parts.setdefault(part, [0, 0])
        total[0] += len(data)
        total[1] += packed
for part, (size, packed) in parts.items():
    print("  %-36s %9d %9d" % (part, size, packed))
print("  %-36s %9d %9d" % ("the whole page (build/web/explorer/)", sum(p[0] for p in parts.values()),
                           sum(p[1] for p in parts.values())))
