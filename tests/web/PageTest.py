#!/usr/bin/python3
"""Drives the page in headless Chromium as a user does: drops a map on it, unticks a
unit by its label, runs the File commands, and compares every file the page hands
back with what vossik-cli makes of the same file. Then checks that every control is
reached by Tab and named for a screen reader, that the page makes no request but
for its own files, and that it opens again without a network.

Usage: PageTest.py SITE_FOLDER VOSSIK_CLI [--bench]
"""
import functools
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

SITE, CLI = sys.argv[1], sys.argv[2]
BENCH = "--bench" in sys.argv
failures = []


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + what, flush=True)
    if not condition:
        failures.append(what)


# ---- Files of the test's own ----

def section(name, data):
    return name.encode() + struct.pack("<I", len(data)) + data


def make_map(block=None, padding=0):
    parts = [section("TYPE", b"WAR2 MAP\0\0"), section("VER ", b"\x13\x00"), section("DIM ", struct.pack("<HH", 64, 64)),
             section("ERA ", b"\x00\x00"), section("OWNR", bytes(range(16)))]
    if block is not None:
        parts.append(section("ALOW", block))
    parts += [section("SIDE", bytes(16)), section("UNIT", bytes(range(24))), section("MTXM", bytes(padding))]
    return b"".join(parts)


BLOCK = bytes((i * 37 + 11) % 256 for i in range(384))
work = tempfile.mkdtemp(prefix="vossik-page-")
downloads = os.path.join(work, "downloads")
os.mkdir(downloads)


def write(name, data):
    path = os.path.join(work, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def cli(*args):
    return subprocess.run([CLI, *args], check=True, capture_output=True, text=True).stdout


# ---- The page, served from its folder ----

requests = []


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        requests.append(self.path)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=SITE))
threading.Thread(target=server.serve_forever, daemon=True).start()
base = "http://127.0.0.1:%d/" % server.server_address[1]

options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1100,900",
                 "--disable-dev-shm-usage", "--no-first-run"):
    options.add_argument(argument)
options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                          "download.prompt_for_download": False})
options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
driver.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
wait = WebDriverWait(driver, 20)


def open_page():
    driver.get(base)
    wait.until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    # The pickers of the File System Access API open the system's own dialog, which a
    # test cannot answer: the page falls back to its file input, as in other browsers.
    driver.execute_script("window.showOpenFilePicker = undefined; window.showSaveFilePicker = undefined;")


def drop(path):
    name = os.path.basename(path)
    driver.execute_script("""
        const [name, bytes] = arguments;
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], name));
        document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
        """, name, list(read(path)))


def message():
    """The message box on screen, (caption, text), closed with its OK button; or None."""
    try:
        wait.until(lambda d: d.execute_script("return document.getElementById('message').open"))
    except Exception:
        return None
    said = (driver.find_element(By.ID, "message-caption").text, driver.find_element(By.ID, "message-text").text)
    driver.find_element(By.ID, "message-ok").click()
    wait.until(lambda d: not d.execute_script("return document.getElementById('message').open"))
    return said


def no_message():
    time.sleep(0.2)
    return not driver.execute_script("return document.getElementById('message').open")


def handed_back(name):
    """Waits for the page to hand back `name` as a download, and takes it away."""
    path = os.path.join(downloads, name)
    wait.until(lambda d: os.path.exists(path) and not os.path.exists(path + ".crdownload"))
    time.sleep(0.2)
    data = read(path)
    os.remove(path)
    return data


def pick(path):
    """Answers the page's file picker with `path`."""
    picker = driver.find_element(By.ID, "picker")
    picker.send_keys(path)


def untick(label_text):
    box = driver.find_element(By.XPATH, "//div[@id='boxes']//label[normalize-space(.)='%s']/input" % label_text)
    check(box.is_selected(), "%s starts ticked" % label_text)
    box.click()


try:
    driver.execute_cdp_cmd("Page.setInterceptFileChooserDialog", {"enabled": True})
    open_page()
    check(driver.title == "Vossik v1.2 beta", "the title is the window's caption: " + driver.title)

    # A map dropped on the page shows its restrictions, and the summary is vossik-cli's.
    map_path = write("map.pud", make_map(BLOCK))
    drop(map_path)
    check(no_message(), "a map with restrictions loads without a message")
    driver.find_element(By.ID, "show-summary").click()
    summary = driver.execute_script("return document.getElementById('summary-text').textContent")
    check(summary == cli("show", map_path), "the summary is the summary window's text, as vossik-cli shows it")

    # An edit by a box's label, for player 2, and Save to PUD.
    Select(driver.find_element(By.ID, "player")).select_by_visible_text("2 (Blue)")
    untick("Peasant")  # player 2's word starts at byte 4 of the block: 159, Peasant's bit set
    check(driver.title == "Vossik v1.2 beta - modified", "an edit marks the title")
    driver.find_element(By.ID, "SaveAs1").click()
    saved_map = handed_back("map.pud")
    expected = write("expected.pud", make_map(BLOCK))
    cli("edit", expected, "--section", "1", "--player", "2", "--deny", "Peasant")
    check(saved_map == read(expected), "Save to PUD hands back the map vossik-cli edit makes")
    check(driver.title == "Vossik v1.2 beta", "a save clears the mark")

    # Save .VSK file, as vossik-cli export writes the same set.
    driver.find_element(By.ID, "SaveVSKfile1").click()
    vsk = handed_back("map.vsk")
    cli("export", expected, os.path.join(work, "expected.vsk"))
    check(vsk == read(os.path.join(work, "expected.vsk")), "Save .VSK file hands back vossik-cli's export")

    # Save to saved game asks for the game, as the window does.
    game = bytes((i * 7) % 256 for i in range(383294))
    game_path = write("game.sav", game)
    driver.find_element(By.ID, "Savetosavedgame1").click()
    pick(game_path)
    saved_game = handed_back("game.sav")
    expected_game = write("expected.sav", game)
    cli("apply", os.path.join(work, "expected.vsk"), expected_game)
    check(saved_game == read(expected_game), "Save to saved game hands back vossik-cli apply's game")

    # Remove restrictions from the map saved above.
    driver.find_element(By.ID, "RemoverestrictioninfofromPUD1").click()
    removed = handed_back("map.pud")
    cli("remove", expected)
    check(removed == read(expected), "Remove restrictions hands back vossik-cli remove's map")

    # The window's messages, in the page's message box.
    drop(write("plain.pud", make_map()))
    check(message() == ("Information", "PUD doesn't contain restriction info. Using default values."),
          "a map without restrictions says so in an information box")
    drop(write("notes.txt", b"hello"))
    said = message()
    check(said == ("Error", "An error occured: notes.txt is not a file Vossik opens: it opens a restriction set "
                            "(.vsk), a map (.pud) or a saved game (.sav)."), "another kind of file: %s" % (said,))
    drop(write("short.sav", bytes(100)))
    check(message() == ("Error", "An error occured: Invalid saved game file."), "a bad saved game: the error box")

    # Every control is reached by Tab, and named for a screen reader.
    controls = driver.execute_script("""
        return [...document.querySelectorAll('button, input, select, [tabindex]')]
            .filter(e => e.offsetParent !== null && e.id !== 'picker').map(e => e.id);""")
    driver.find_element(By.TAG_NAME, "body").click()
    reached = set()
    for _ in range(len(controls) + 10):
        driver.switch_to.active_element.send_keys(Keys.TAB)
        reached.add(driver.execute_script("return document.activeElement.id"))
    missed = [c for c in controls if c not in reached]
    check(not missed, "Tab reaches every control (%d); missed: %s" % (len(controls), missed))
    tree = driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]
    interactive = [n for n in tree if not n.get("ignored") and n.get("role", {}).get("value") in
                   ("button", "checkbox", "combobox", "tab")]
    unnamed = [(n["role"]["value"], n.get("name")) for n in interactive
               if not n.get("name", {}).get("value", "").strip()]
    check(len(interactive) > 40 and not unnamed, "%d controls, each named for a screen reader; unnamed: %s"
          % (len(interactive), unnamed))

    # Nothing leaves the machine: the policy forbids it, and the page asked for nothing else.
    blocked = driver.execute_async_script("""
        const done = arguments[0];
        fetch('https://example.com/').then(() => done('sent'), () => done('blocked'));""")
    check(blocked == "blocked", "the Content-Security-Policy stops a request to another site")
    errors = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
    check(not errors, "the browser can install the page as an app: %s" % errors)
    urls = [entry for entry in driver.get_log("performance") if '"Network.requestWillBeSent"' in entry["message"]]
    foreign = []
    for entry in urls:
        url = json.loads(entry["message"])["message"]["params"]["request"]["url"]
        if not (url.startswith(base) or url.startswith("blob:") or url.startswith("data:")
                or url == "https://example.com/"):
            foreign.append(url)
    check(not foreign, "every request was for the page's own files: %s" % foreign)

    if BENCH:
        timings = driver.execute_script("""
            const nav = performance.getEntriesByType('navigation')[0];
            return {firstBox: performance.getEntriesByName('vossik first check box')[0].startTime - nav.startTime};""")
        big = write("big.pud", make_map(BLOCK, 465 * 1024 - len(make_map(BLOCK))))
        driver.execute_script("performance.clearMeasures()")
        drop(big)
        no_message()
        driver.find_element(By.XPATH, "//div[@id='boxes']//label[normalize-space(.)='Footman']/input").click()
        driver.find_element(By.ID, "SaveAs1").click()
        handed_back("big.pud")
        measures = driver.execute_script(
            "return performance.getEntriesByType('measure').map(m => [m.name, m.duration])")
        print("bench: opening the page to the first check box: %.0f ms" % timings["firstBox"])
        print("bench: a 465 KB map inside the page: %s, together %.1f ms"
              % (", ".join("%s %.1f ms" % (n, d) for n, d in measures), sum(d for _, d in measures)))

    # Once opened, the page works without a network.
    driver.execute_async_script("navigator.serviceWorker.ready.then(() => arguments[0]())")
    server.shutdown()
    server.server_close()
    driver.refresh()
    wait.until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
    check(driver.find_element(By.ID, "CheckBox1").is_displayed(), "with the server gone, the page opens again")
finally:
    driver.quit()
    shutil.rmtree(work, ignore_errors=True)

print("%d failed" % len(failures) if failures else "the page does all of it")
sys.exit(1 if failures else 0)
