#!/usr/bin/python3
"""Drives the page in Chromium, Firefox and WebKit as a user does: drops a map on it,
unticks a unit by its label, runs the File commands, and compares every file the page
hands back with what vossik-cli makes of the same file, and what the page says it did
with where the file went. Writes a result back through a real file handle and sees a
refused one fall back to a download. Then checks that the keyboard reaches every
control and a screen reader finds each named, that the page fits a narrow or zoomed
window, that a quick reload leaves nothing in the console, that the page makes no
request but for its own files, and that it opens again without a network.

How an engine's own parts stand in where a test cannot use them:
- The system's file chooser: Chromium's is intercepted (the DevTools protocol) and
  Firefox's headless one does nothing; WebKit's automation answers one the page opens
  with a cancel, so there the test keeps the page's file input from opening it. In
  each, the test then gives the input the file, as the chooser would.
- The File System Access API's pickers open the system's dialog, which no test can
  answer: the test takes them away, and the page falls back to its file input, as in
  Firefox and WebKit. For the write-back, the test hands the page a handle of the
  page's own origin-private file system as the picker would hand one of a user's file.
- WebKit's windows are no narrower than 447 px: the 320-px view there is a frame.

With --maps FOLDER, the map commands run on each map of that folder too (real maps,
which the test does not make).

The saved-game editor is compared with the desktop's: EDITOR_REPLAY does the same
steps in the desktop editor (under Qt's offscreen platform) and tells what it showed
and saved.

Usage: PageTest.py SITE_FOLDER VOSSIK_CLI EDITOR_REPLAY [--bench] [--engines chromium,firefox,webkit]
                   [--screenshots FOLDER] [--maps FOLDER]
"""
import json
import functools
import http.server
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

from selenium.common.exceptions import TimeoutException, WebDriverException
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

import Engines


def option(name, default):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


SITE, CLI, REPLAY = sys.argv[1:4]
BENCH = "--bench" in sys.argv
ENGINES = option("--engines", ",".join(Engines.NAMES)).split(",")
SHOTS = option("--screenshots", None)
MAPS = option("--maps", None)
failures = []
engine = ""


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + "%-9s" % engine + what, flush=True)
    if not condition:
        failures.append(engine + ": " + what)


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
GAME = bytes((i * 7) % 256 for i in range(383294))
work = tempfile.mkdtemp(prefix="vossik-page-")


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


def make_game(victory=(0x0100, 0, 0), era=0, song=3, map_no=12, fog=False, custom=False, title="Test", seed=1):
    """A saved game of patterned bytes with the given header, as the desktop editor's tests make them."""
    game = bytearray((i * 7 + seed * 13) % 256 for i in range(383294))
    name = title.encode("latin-1")
    game[0:32] = name + (b"\x1a" if len(name) < 32 else b"") + bytes(31 - len(name))
    struct.pack_into("<H", game, 48, map_no)
    struct.pack_into("<HHHHH", game, 772, era, song, *victory)
    game[852], game[861] = int(fog), 7 * int(custom)
    return bytes(game)


@functools.lru_cache(maxsize=None)
def desktop_editor(game_path, steps):
    """What the desktop's editor shows, says and saves for the same steps: (result, saved bytes or None).
    Each engine gets the same files, so that the desktop's answer serves all three."""
    out = os.path.join(work, "desktop.sav")
    if os.path.exists(out):
        os.remove(out)
    args = [REPLAY, game_path or "", out] + [str(part) for step in steps for part in step]
    result = json.loads(subprocess.run(args, check=True, capture_output=True, text=True).stdout)
    return json.dumps(result), read(out) if os.path.exists(out) else None


# ---- The page, served from its folder ----

class Server:
    """The page's folder over HTTP, with a frame of the test's own around it, and, for
    WebKit, its recorder of errors before the page's scripts."""

    def __init__(self, recorder=None):
        self.requests = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                server.requests.append(self.path)

            def do_GET(self):
                path = self.path.split("?")[0]
                if path == "/narrow.html":
                    return self.reply(b'<!DOCTYPE html><iframe src="./" style="width:320px;height:700px;border:0">'
                                      b"</iframe>", "text/html")
                if path == "/recorder.js" and recorder:
                    return self.reply(recorder.encode(), "text/javascript")
                if path in ("/", "/index.html") and recorder:
                    with open(os.path.join(SITE, "index.html"), "rb") as f:
                        page = f.read().replace(b"<head>", b'<head>\n<script src="recorder.js"></script>', 1)
                    return self.reply(page, "text/html")
                return super().do_GET()

            def reply(self, body, kind):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        class Quiet(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                # A reload breaks off the files the page was still loading.
                if not isinstance(sys.exc_info()[1], ConnectionError):
                    super().handle_error(request, client_address)

        self.http = Quiet(("127.0.0.1", 0), functools.partial(Handler, directory=SITE))
        threading.Thread(target=self.http.serve_forever, daemon=True).start()
        self.base = "http://127.0.0.1:%d/" % self.http.server_address[1]

    def stop(self):
        self.http.shutdown()
        self.http.server_close()


class Page:
    """One engine showing the page, and what a user does there."""

    def __init__(self, browser, server):
        self.browser = browser
        self.driver = browser.driver
        self.server = server
        self.downloads = browser.downloads
        self.wait = WebDriverWait(self.driver, 20)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open(self, url=None):
        self.driver.get(url or self.server.base)
        self.wait_ready()

    def wait_ready(self):
        self.wait.until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))
        # The pickers of the File System Access API: see the top of this file.
        self.js("window.showOpenFilePicker = undefined; window.showSaveFilePicker = undefined;")
        if self.browser.name == "webkit":
            self.js("document.getElementById('picker').click = () => {};")

    def reload(self, then_again_after=None):
        """Reloads the page as a user does (WebDriver's refresh in Firefox is a forced
        reload, which passes the service worker by); `then_again_after` seconds later
        once more, while the page is still starting."""
        self.js("window.reloaded = true; location.reload()")
        if then_again_after is not None:
            time.sleep(then_again_after)
            self.js("window.reloaded = true; location.reload()")
        # Asked while the old page goes, an engine may answer with an error.
        WebDriverWait(self.driver, 20, ignored_exceptions=(WebDriverException,)).until(
            lambda d: d.execute_script("return !window.reloaded && document.body.dataset.ready === 'true'"))
        self.wait_ready()

    def drop(self, path):
        self.js("""
            const [name, bytes] = arguments;
            const transfer = new DataTransfer();
            transfer.items.add(new File([new Uint8Array(bytes)], name));
            document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
            """, os.path.basename(path), list(read(path)))

    def click(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def message(self):
        """The message box on screen, (caption, text), closed with its OK button; or None."""
        try:
            self.wait.until(lambda d: d.execute_script("return document.getElementById('message').open"))
        except TimeoutException:
            return None
        said = (self.driver.find_element(By.ID, "message-caption").text,
                self.driver.find_element(By.ID, "message-text").text)
        self.icon = self.js("return [...document.querySelectorAll('#message .icon')]"
                            ".filter((icon) => getComputedStyle(icon).display !== 'none').map((icon) => icon.classList[1])")
        self.click("message-ok")
        self.wait.until(lambda d: not d.execute_script("return document.getElementById('message').open"))
        return said

    def no_message(self):
        time.sleep(0.2)
        return not self.js("return document.getElementById('message').open")

    def status(self):
        return self.driver.find_element(By.ID, "status").text

    def handed_back(self, name):
        """Waits for the page to hand back `name` as a download, and takes it away."""
        path = os.path.join(self.downloads, name)

        def done(_):
            if not os.path.exists(path) or len(os.listdir(self.downloads)) != 1:
                return False  # a browser's part file stands beside it until it is whole
            size = os.path.getsize(path)
            time.sleep(0.1)
            return os.path.getsize(path) == size and len(os.listdir(self.downloads)) == 1
        self.wait.until(done)
        data = read(path)
        os.remove(path)
        self.browser.downloaded()
        return data

    def messages(self):
        """Every message box the page shows now, one after another, each closed."""
        said = []
        while self.js("return document.getElementById('message').open"):
            said.append([self.driver.find_element(By.ID, "message-caption").text,
                         self.driver.find_element(By.ID, "message-text").text])
            self.click("message-ok")
            time.sleep(0.2)  # the next box, if any, comes up as this one goes
        return said

    def open_editor(self, path):
        """Edit a saved game..., answered with `path`, or cancelled for None."""
        self.click("Editasavedgame1")
        self.wait.until(lambda d: d.execute_script("return document.getElementById('EdSavedForm').open"))
        if path:
            self.pick(path)
        else:
            self.js("document.getElementById('picker').dispatchEvent(new Event('cancel'))")
        time.sleep(0.2)

    def editor_step(self, what, name, value=None):
        """One step of desktop_editor's, as a user does it in the page."""
        element = self.driver.find_element(By.ID, name) if what in ("type", "choose", "click") else None
        if what == "type":
            element.click()
            ActionChains(self.driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).perform()
            element.send_keys(value)
            self.press(Keys.TAB)
        elif what == "choose":
            Select(element).select_by_index(value)
        elif what == "click":
            element.click()
        elif what == "load":
            self.click("BtLoad")
            self.pick(name)
        else:
            self.click("BtBuiltin")
            target = "Objective #%d " % int(name)
            while not self.driver.find_element(By.ID, "StatusPanel").text.startswith(target):
                number = int(self.driver.find_element(By.ID, "StatusPanel").text.split("#")[1].split()[0])
                self.click("BtNext" if number < int(name) else "BtPrev")
            if what == "browse":
                self.click("BtSelect")
            else:
                self.press(Keys.ESCAPE)
        time.sleep(0.1)
        return self.messages()

    def editor_shown(self):
        """What every control of the editor shows, as desktop_editor tells it."""
        return self.js("""
            const editor = document.getElementById('EdSavedForm'), shown = {};
            for (const box of editor.querySelectorAll('input:not([type])')) shown[box.id] = box.value;
            for (const list of editor.querySelectorAll('select')) shown[list.id] = list.selectedIndex;
            shown.checked = [...editor.querySelectorAll('input:checked')].map((e) => e.id).sort();
            shown.BtBuiltin = document.getElementById('BtBuiltin').textContent;
            shown.BtSave = !document.getElementById('BtSave').disabled;
            return shown;""")

    def nothing_handed_back(self):
        time.sleep(0.5)
        return not os.listdir(self.downloads)

    def pick(self, path):
        """Answers the page's file chooser with `path`."""
        self.driver.find_element(By.ID, "picker").send_keys(path)

    def box(self, label_text):
        return self.driver.find_element(
            By.XPATH, "//div[@id='boxes']//label[normalize-space(.)='%s']/input" % label_text)

    def untick(self, label_text):
        box = self.box(label_text)
        check(box.is_selected(), "%s starts ticked" % label_text)
        box.click()

    def press(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def focused(self):
        return self.js("return document.activeElement.id")

    def shot(self, name):
        if SHOTS:
            # Of the whole window, also of a frame: WebKit's automation runs no more
            # asynchronous scripts after some screenshots taken inside one.
            framed = self.js("return window !== window.top")
            self.driver.switch_to.default_content()
            self.driver.save_screenshot(os.path.join(SHOTS, "%s-%s.png" % (engine, name)))
            if framed:
                self.driver.switch_to.frame(0)


# ---- What a user does, in each engine ----

def commands(page):
    """A map loaded, edited, saved, exported, written into a saved game, removed."""
    title = page.driver.title
    check(title == "Vossik v1.2 beta", "the title is the window's caption: " + title)
    check(page.driver.find_element(By.ID, "loaded-file").text == "No file loaded", "no file is shown as loaded")

    # A map dropped on the page shows its restrictions, and the summary is vossik-cli's.
    map_path = write("map.pud", make_map(BLOCK))
    page.drop(map_path)
    check(page.no_message(), "a map with restrictions loads without a message")
    check(page.driver.find_element(By.ID, "loaded-file").text == "map.pud", "the loaded map's name is shown")
    page.click("show-summary")
    summary = page.js("return document.getElementById('summary-text').textContent")
    check(summary == cli("show", map_path), "the summary is the summary window's text, as vossik-cli shows it")

    # An edit by a box's label, for player 2, and Save to PUD.
    Select(page.driver.find_element(By.ID, "player")).select_by_visible_text("2 (Blue)")
    page.untick("Peasant")  # player 2's word starts at byte 4 of the block: 159, Peasant's bit set
    check(page.driver.title == "Vossik v1.2 beta - modified", "an edit marks the title")
    page.click("SaveAs1")
    saved_map = page.handed_back("map.pud")
    expected = write("expected.pud", make_map(BLOCK))
    cli("edit", expected, "--section", "1", "--player", "2", "--deny", "Peasant")
    check(saved_map == read(expected), "Save to PUD hands back the map vossik-cli edit makes")
    check(page.driver.title == "Vossik v1.2 beta", "a save clears the mark")
    said = page.status()
    check(said.startswith("Downloaded map.pud with the changes") and "the map.pud you opened is unchanged" in said,
          "the page says the map was downloaded and the one opened is unchanged: " + said)

    # Save .VSK file, as vossik-cli export writes the same set.
    page.click("SaveVSKfile1")
    vsk = page.handed_back("map.vsk")
    cli("export", expected, os.path.join(work, "expected.vsk"))
    check(vsk == read(os.path.join(work, "expected.vsk")), "Save .VSK file hands back vossik-cli's export")
    check(page.status().startswith("Downloaded map.vsk ("), "the page says the set was downloaded: " + page.status())

    # Save to saved game asks for the game, as the window does.
    game_path = write("game.sav", GAME)
    page.click("Savetosavedgame1")
    page.pick(game_path)
    saved_game = page.handed_back("game.sav")
    expected_game = write("expected.sav", GAME)
    cli("apply", os.path.join(work, "expected.vsk"), expected_game)
    check(saved_game == read(expected_game), "Save to saved game hands back vossik-cli apply's game")
    check(page.status().startswith("Downloaded game.sav with the changes"), "the page names the game it downloaded")

    # Remove restrictions from the map saved above; once they are gone, there is nothing to hand back.
    page.click("RemoverestrictioninfofromPUD1")
    removed = page.handed_back("map.pud")
    cli("remove", expected)
    check(removed == read(expected), "Remove restrictions hands back vossik-cli remove's map")
    page.click("RemoverestrictioninfofromPUD1")
    check(page.nothing_handed_back() and page.status() == "map.pud holds no restrictions: nothing to remove, "
          "nothing written.", "Remove on a map without restrictions says so and hands nothing back")

    # The window's messages, in the page's message box, with the page's own icons.
    page.drop(write("plain.pud", make_map()))
    check(page.message() == ("Information", "PUD doesn't contain restriction info. Using default values."),
          "a map without restrictions says so in an information box")
    check(page.icon == ["information"], "the information box shows the page's own information icon")
    page.drop(write("notes.txt", b"hello"))
    said = page.message()
    check(said == ("Error", "An error occured: notes.txt is not a file Vossik opens: it opens a restriction set "
                            "(.vsk), a map (.pud) or a saved game (.sav)."), "another kind of file: %s" % (said,))
    page.drop(write("short.sav", bytes(100)))
    check(page.message() == ("Error", "An error occured: Invalid saved game file."), "a bad saved game: the error box")
    check(page.icon == ["error"], "the error box shows the page's own error icon")
    check(page.driver.find_element(By.ID, "loaded-file").text == "plain.pud", "a failed load keeps the file shown")


def real_maps(page):
    """Each map of MAPS loaded, its units section cleared, saved, exported and its restrictions removed:
    each file as vossik-cli makes it."""
    for name in sorted(n for n in os.listdir(MAPS) if n.lower().endswith(".pud")):
        original = read(os.path.join(MAPS, name))
        path = write(name, original)
        page.drop(path)
        said = page.message()
        if said is not None and said[0] != "Information":
            check(False, "%s loads: %s" % (name, said))
            continue
        page.click("show-summary")
        summary = page.js("return document.getElementById('summary-text').textContent")
        page.click("BtClearThis")
        page.click("SaveAs1")
        saved = page.handed_back(name)
        expected = write("expected-" + name, original)
        cli("edit", expected, "--section", "1", "--clear")
        page.click("SaveVSKfile1")
        exported = page.handed_back(name[:-4] + ".vsk")
        cli("export", expected, os.path.join(work, "expected.vsk"))
        page.click("RemoverestrictioninfofromPUD1")
        removed = page.handed_back(name)
        edited = read(expected)
        cli("remove", expected)
        check(summary == cli("show", path) and saved == edited and exported == read(os.path.join(work, "expected.vsk"))
              and removed == read(expected), "%s: its summary, Save to PUD, Save .VSK file and Remove are vossik-cli's"
              % name)


def on_real_maps(name):
    """The real maps in a browser of their own: each download there adds to WebKit's
    window a bar that would push the rest of the test's page off the screen."""
    browser = Engines.start(name, tempfile.mkdtemp(dir=work))
    server = Server(Engines.WebKit.RECORDER if name == "webkit" else None)
    try:
        page = Page(browser, server)
        page.open()
        real_maps(page)
    finally:
        browser.quit()
        server.stop()


# The desktop editor's cases: a game, and what the user does to it.
EDITOR_CASES = [
    ("a game shows its header and is saved unchanged",
     dict(victory=(0x0200, 0x1003, 0x0042), era=2, song=17, fog=True, custom=True, title="My campaign"), []),
    ("no game loaded: the warning and the start values", None, []),
    ("a game of the wrong size: the error box, then the warning", "short", []),
    ("an era that names no terrain shows none and is kept", dict(era=7), []),
    ("the word boxes take decimal or hex and refuse the rest; the era and the flags", {},
     [("type", "EdMapNo", "$10"), ("type", "EdSong", "70000"), ("type", "EdSong", " +4"), ("choose", "EraCombo", 3),
      ("click", "CbFog"), ("click", "CbCustomGame")]),
    ("the title takes 31 characters, each a byte", {}, [("type", "EdTitle", "a" * 40), ("type", "EdTitle", "Caf\u00e9\u20ac")]),
    ("the number boxes set the count to rescue", {},
     [("type", "EdNumBuiltin", "300"), ("type", "EdNumBuiltin", "$FF"), ("type", "EdNumRescue", "0"),
      ("click", "RbRescueNPCs")]),
    ("a level's objective; item 0 changes nothing", {}, [("choose", "ComboLevels", 29), ("choose", "ComboLevels", 0)]),
    ("the hexadecimal boxes set words and keep the radio selection", {},
     [("choose", "ComboLevels", 24), ("type", "EdVicCondition", "$0004"), ("type", "EdVicCondition", "$0100"),
      ("type", "EdVicRegion", "x"), ("type", "EdVicRegion", "$7")]),
    ("Built-in keeps the low byte", dict(victory=(0x0107, 0, 0)), [("click", "RbBuiltin")]),
    ("Built-in from a rescue", dict(victory=(0x0200, 2, 0)), [("click", "RbBuiltin")]),
    ("Destroy all by the user resets the other words", dict(victory=(0x0200, 4, 7)), [("click", "RbDestroyAll")]),
    ("the browser picks an objective, reminds of the count to rescue, and cancelled changes nothing",
     dict(victory=(0x0200, 9, 0)), [("browse", 12), ("browse-cancel", 13), ("browse", 20)]),
    ("a load never changes the game", dict(victory=(0x0200, 0x1002, 0), fog=True, custom=True),
     [("load", "second")]),
]


def saved_game_editor(page):
    """The desktop editor's cases in the page: what it shows, says and saves is the desktop's."""
    second = write("second.sav", make_game(victory=(0x0100, 5, 9), seed=2))
    for number, (what, game, steps) in enumerate(EDITOR_CASES):
        name = "case%d.sav" % number
        data = bytes(383293) if game == "short" else None if game is None else make_game(**game)
        path = write(name, data) if data else None
        steps = tuple(tuple(second if part == "second" else part for part in step) for step in steps)
        desktop, saved = desktop_editor(path, steps)
        desktop = json.loads(desktop)
        page.open()
        page.open_editor(path)
        said = page.messages()
        for step in steps:
            said += page.editor_step(*step)
        shown = page.editor_shown()
        desktop["shown"]["checked"].sort()
        check(shown == desktop["shown"], "%s: the controls show what the desktop's show" % what
              + ("" if shown == desktop["shown"] else " (page %s, desktop %s)" % (shown, desktop["shown"])))
        check(said == desktop["messages"], "%s: the messages are the desktop's: %s" % (what, said))
        if not shown["BtSave"]:
            continue
        page.click("BtSave")
        loaded = steps[-1][-1] if steps and steps[-1][0] == "load" else path
        if saved == read(loaded):
            check(page.nothing_handed_back() and page.driver.find_element(By.ID, "game-status").text
                  == "%s holds this already: nothing written." % os.path.basename(loaded),
                  "%s: nothing to write, and the page says so" % what)
        else:
            check(page.handed_back(name) == saved, "%s: the page saves the desktop's bytes" % what)
    page.open()


def keep(page, name, data):
    """A file of the page's origin-private file system, which the picker hands over;
    True, or why there is none."""
    if not page.js("return Boolean(navigator.storage && navigator.storage.getDirectory)"):
        return "no navigator.storage.getDirectory"
    return page.driver.execute_async_script("""
        const [name, bytes, done] = arguments;
        (async () => {
          const root = await navigator.storage.getDirectory();
          const handle = await root.getFileHandle(name, {create: true});
          const writable = await handle.createWritable();
          await writable.write(new Uint8Array(bytes));
          await writable.close();
          window.keptHandle = handle;
          window.showOpenFilePicker = async () => [handle];
          done(true);
        })().catch((error) => done(String(error)));""", name, list(data))


def kept(page):
    return bytes(page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        window.keptHandle.getFile().then((file) => file.arrayBuffer())
          .then((buffer) => done([...new Uint8Array(buffer)]), (error) => done(String(error)));"""))


def write_back(page):
    """A map loaded through a file handle is written back into it; refused, downloaded.
    A saved game edited in the editor is written back too."""
    ready = keep(page, "kept.pud", make_map(BLOCK))
    if ready is not True:
        # WebKit gives a page no handle to a user's file, and WebKitGTK's automation keeps
        # no origin-private file system: there the page always downloads.
        print("skipped %-9sthe write-back: no origin-private file system here (%s)" % (engine, ready))
        return
    page.click("Open1")
    check(page.no_message() and page.driver.find_element(By.ID, "loaded-file").text == "kept.pud",
          "Load from PUD takes the map the picker hands over")
    Select(page.driver.find_element(By.ID, "player")).select_by_index(0)
    page.untick("Footman")
    page.click("SaveAs1")
    page.wait.until(lambda d: page.status() != "kept.pud loaded.")
    expected = write("kept.pud", make_map(BLOCK))
    cli("edit", expected, "--section", "1", "--player", "1", "--deny", "Footman")
    check(kept(page) == read(expected), "Save to PUD writes the map back through its handle, as vossik-cli edit writes it")
    check(page.status() == "kept.pud written back in place.", "the page says so: " + page.status())
    check(page.nothing_handed_back(), "and downloads nothing")

    page.js("window.keptHandle.requestPermission = async () => 'denied';")
    page.untick("Peasant")
    page.click("SaveAs1")
    refused = page.handed_back("kept.pud")
    untouched = read(expected)
    cli("edit", expected, "--section", "1", "--player", "1", "--deny", "Peasant")
    check(refused == read(expected), "refused, the map is downloaded with vossik-cli's bytes")
    check(kept(page) == untouched, "and the file behind the handle is untouched")
    said = page.status()
    check(said.startswith("Writing into kept.pud was not allowed. Downloaded kept.pud with the changes"),
          "the page says it was not allowed and downloaded instead: " + said)

    game = write("kept.sav", make_game())
    keep(page, "kept.sav", read(game))
    page.click("Editasavedgame1")
    page.wait.until(lambda d: d.find_element(By.ID, "game-status").text == "kept.sav loaded.")
    page.editor_step("type", "EdSong", "42")
    page.click("BtSave")
    page.wait.until(lambda d: d.find_element(By.ID, "game-status").text != "kept.sav loaded.")
    check(kept(page) == desktop_editor(game, (("type", "EdSong", "42"),))[1],
          "the editor's Save writes the game back through its handle, as the desktop editor saves it")
    check(page.driver.find_element(By.ID, "game-status").text == "kept.sav written back in place.", "and says so")
    page.driver.execute_async_script("""
        const done = arguments[0];
        navigator.storage.getDirectory().then((root) => Promise.all(["kept.pud", "kept.sav"]
          .map((name) => root.removeEntry(name)))).then(done, done);""")


def keyboard(page):
    """Tab, the arrows, Home and End reach every control, and a screen reader names each."""
    page.open()
    # From the top: the File commands are one stop, the saved-game editor's one, the tabs one, then the boxes.
    page.js("document.activeElement.blur()")
    stops = []
    for _ in range(4):
        page.press(Keys.TAB)
        stops.append(page.focused())
    check(stops == ["OpenVSKfile1", "Editasavedgame1", "tab-0", "CheckBox1"],
          "the first box is the fourth Tab stop: %s" % stops)

    page.driver.find_element(By.ID, "tab-0").click()
    walk = []
    for key in (Keys.END, Keys.HOME, Keys.LEFT, Keys.RIGHT, Keys.RIGHT):
        page.press(key)
        walk.append((page.focused(), page.js("return document.querySelector('[aria-selected=true]').id")))
    check(walk == [("tab-5", "tab-5"), ("tab-0", "tab-0"), ("tab-5", "tab-5"), ("tab-0", "tab-0"),
                   ("tab-1", "tab-1")], "End, Home and the arrows move from the focused tab and show it: %s" % walk)
    page.press(Keys.TAB)
    ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    check(page.focused() == "tab-1", "Shift+Tab from the boxes comes back to the tab shown")

    page.driver.find_element(By.ID, "OpenVSKfile1").send_keys(Keys.END)
    commands_reached = [page.focused()]
    for _ in range(7):
        page.press(Keys.RIGHT)
        commands_reached.append(page.focused())
    menu = page.js("return [...document.querySelectorAll('#file-menu button')].map((b) => b.id)")
    check(commands_reached == menu[-1:] + menu, "the arrows walk the File commands round: %s" % commands_reached)

    # Every other control is a Tab stop of its own.
    page.js("document.getElementById('show-summary').click()")
    controls = page.js("""
        return [...document.querySelectorAll('button, input, select, [tabindex]')]
            .filter((e) => e.offsetParent !== null && e.id !== 'picker' && e.tabIndex >= 0).map((e) => e.id);""")
    page.driver.find_element(By.ID, controls[0]).click()
    reached = set()
    for _ in range(len(controls) + 5):
        page.press(Keys.TAB)
        reached.add(page.focused())
    missed = [c for c in controls if c not in reached]
    check(not missed, "Tab reaches every control that is a stop (%d); missed: %s" % (len(controls), missed))

    named = page.js("""
        return [...document.querySelectorAll('button, input, select, [role=tab], pre')]
            .filter((e) => e.offsetParent !== null && e.id !== 'picker').map((e) => e.id);""")
    unnamed = [i for i in named if not page.driver.find_element(By.ID, i).accessible_name.strip()]
    roles = {page.driver.find_element(By.ID, i).aria_role for i in ("tab-0", "CheckBox1", "SaveAs1")}
    check(len(named) > 40 and not unnamed, "%d controls, each named for a screen reader; unnamed: %s"
          % (len(named), unnamed))
    check(roles == {"tab", "checkbox", "button"}, "the controls have the roles they look like: %s" % roles)


def unnamed_controls(page):
    """The controls of the dialog on top that a screen reader finds without a name."""
    shown = page.js("""
        const dialogs = document.querySelectorAll('dialog[open]');
        return [...dialogs[dialogs.length - 1].querySelectorAll('button, input, select, textarea')]
            .filter((e) => e.offsetParent !== null).map((e) => e.id);""")
    return [i for i in shown if not page.driver.find_element(By.ID, i).accessible_name.strip()]


def editor_keyboard(page):
    """The saved-game editor by keyboard alone, from the main window's menu item to the
    browser, each control named; Escape drops what was typed and not taken."""
    page.open()
    page.js("document.activeElement.blur()")
    page.press(Keys.TAB, Keys.TAB)
    check(page.focused() == "Editasavedgame1", "Edit a saved game... is the second Tab stop")
    page.press(Keys.ENTER)
    page.pick(write("keys.sav", make_game()))  # the file chooser it opened at once
    page.wait.until(lambda d: d.find_element(By.ID, "game-status").text == "keys.sav loaded.")
    stops = page.js("""
        return [...document.querySelectorAll('#EdSavedForm :is(button, input, select)')]
            .filter((e) => e.offsetParent !== null && !e.disabled && (e.type !== 'radio' || e.checked)).map((e) => e.id);""")
    # From the first box on; past the last, the focus goes to the browser's own controls.
    reached = [page.focused()]
    for _ in stops[1:]:
        page.press(Keys.TAB)
        reached.append(page.focused())
    check(reached == stops, "Tab walks the editor's %d stops in order: %s" % (len(stops), reached))

    unnamed = unnamed_controls(page)
    page.js("document.getElementById('EdNumBuiltin').focus()")
    ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    check(page.focused() == "BtBuiltin", "Shift+Tab goes back")
    page.press(Keys.ENTER)
    page.wait.until(lambda d: d.execute_script("return document.getElementById('BuiltinObjForm').open"))
    check(page.focused() == "BtNext", "the browser opens at objective 0 with the focus on Next")
    unnamed += unnamed_controls(page)
    check(not unnamed, "every control of the editor and the browser is named for a screen reader; unnamed: %s"
          % unnamed)
    page.press(Keys.ENTER)
    status = page.js("return document.getElementById('StatusPanel').textContent")
    page.press(Keys.ESCAPE)
    check(status == "Objective #1  Status: Tested." and page.focused() == "BtBuiltin"
          and page.driver.find_element(By.ID, "EdVicCondition").get_attribute("value") == "$0100",
          "Enter pages on, Escape closes the browser and changes nothing: " + status)
    page.press(Keys.ENTER)
    page.driver.find_element(By.ID, "Memo").send_keys(Keys.ENTER)
    check(page.driver.find_element(By.ID, "EdVicCondition").get_attribute("value") == "$0000",
          "Enter in the browser's text selects the objective shown")

    page.driver.find_element(By.ID, "EdSong").send_keys("7")
    page.press(Keys.ESCAPE)
    page.open_editor(None)
    page.messages()
    check(page.driver.find_element(By.ID, "EdSong").get_attribute("value") == "3",
          "what was typed and not taken when Escape closed the editor is dropped")
    page.press(Keys.ESCAPE)


def editor_fits(page, what):
    """The saved-game editor and its browser fit as the page does."""
    page.open_editor(None)
    page.messages()
    fits(page, what + ", saved-game editor")
    page.click("BtBuiltin")
    fits(page, what + ", objective browser")
    page.press(Keys.ESCAPE)
    page.press(Keys.ESCAPE)


def fits(page, what):
    """Nothing sticks out of the viewport and the page does not scroll sideways."""
    page.js("document.getElementById('summary').hidden = false")
    out = page.js("""
        const width = document.documentElement.clientWidth;
        const out = [...document.querySelectorAll('button, input, select, textarea, label, legend, p, h2, pre, [role=tab]')]
            .filter((e) => e.offsetParent !== null || e.closest('dialog[open]'))
            .filter((e) => { const r = e.getBoundingClientRect(); return r.width && (r.right > width + 0.5 || r.left < -0.5); })
            .map((e) => e.id || e.textContent.trim().slice(0, 24));
        return [document.documentElement.scrollWidth - width, width, devicePixelRatio, out];""")
    check(out[0] <= 0 and not out[3], "%s: %d CSS px at %gx, nothing clipped or sideways (%d px over): %s"
          % (what, out[1], out[2], out[0], out[3]))
    page.shot(what.replace(" ", "-").replace("%", ""))


def layout(page, browser):
    """The page fits 320 CSS px and a window at 200% zoom; the drop hint shows only
    where a pointer can drop."""
    fine = page.js("return matchMedia('(any-pointer: fine)').matches")
    shown = page.driver.find_element(By.ID, "drop-hint").is_displayed()
    check(shown == fine, "the drop hint shows exactly where a pointer can drop (here %s)" % fine)
    page.drop(write("narrow.pud", make_map(BLOCK)))
    if browser.emulate(320, 700):
        fits(page, "320 px wide")
        page.drop(write("notes.txt", b"hello"))
        fits(page, "320 px wide, message box")
        page.message()
        editor_fits(page, "320 px wide")
    else:
        page.driver.get(page.server.base + "narrow.html")
        page.driver.switch_to.frame(0)
        page.wait_ready()
        fits(page, "320 px wide (a frame)")
        page.drop(write("notes.txt", b"hello"))
        fits(page, "320 px wide (a frame), message box")
        page.message()
        editor_fits(page, "320 px wide (a frame)")
        page.driver.switch_to.default_content()
    if browser.emulate(550, 450, 2):
        page.open()
        fits(page, "200% zoom of 1100 px")
        editor_fits(page, "200% zoom of 1100 px")
    browser.emulate_nothing()


def zoomed_webkit(server):
    """WebKit zooms as GTK scales a window: a second WebKit at twice the pixels."""
    downloads = tempfile.mkdtemp(dir=work)
    browser = Engines.start("webkit", downloads, scale=2)
    try:
        page = Page(browser, server)
        browser.emulate(550, 450, 2)
        page.open()
        fits(page, "200% zoom of 1100 px")
        editor_fits(page, "200% zoom of 1100 px")
    finally:
        browser.quit()


def first_reload(page, browser):
    """A reload right after the page's first load, while its worker still installs,
    leaves nothing in the console."""
    page.open()
    page.reload()
    time.sleep(0.5)
    errors = browser.console_errors()
    check(not errors, "a reload right after the first load leaves no error in the console: %s" % errors)


def quiet(page, browser):
    """Nothing in the console, also when reloads cut the page's start short; no request
    but for the page's own files."""
    errors = browser.console_errors()
    check(not errors, "the console holds no error: %s" % errors)
    for delay in (0.01, 0.05, 0.15):
        page.reload(then_again_after=delay)
    time.sleep(0.5)
    # Firefox reports each load of the worker's that a reload cuts short in its own words
    # (without the address for the module fetched ahead); anything else would be the page's.
    cut_short = re.compile("Failed to load ‘(%s[^’]*)?’. A ServiceWorker intercepted the request and "
                           "encountered an unexpected error.$" % re.escape(page.server.base))
    errors = [e for e in browser.console_errors() if not cut_short.match(e)]
    check(not errors, "reloads that cut the page's start short leave no error of the page's: %s" % errors)

    # Nothing leaves the machine: the policy forbids it, and the page asked for nothing else.
    blocked = page.driver.execute_async_script("""
        const done = arguments[0];
        fetch('https://example.com/').then(() => done('sent'), () => done('blocked'));""")
    check(blocked == "blocked", "the Content-Security-Policy stops a request to another site")
    urls = browser.requests()
    if urls is not None:
        base = page.server.base
        foreign = [u for u in urls if not (u.startswith(base) or u.startswith(("blob:", "data:")))
                   and u != "https://example.com/"]
        check(not foreign, "every request was for the page's own files: %s" % foreign)
    if browser.name == "chromium":
        errors = page.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
        check(not errors, "the browser can install the page as an app: %s" % errors)
    browser.console_errors()


def first_box(page):
    """How long the page took from the request to its first check box, in ms."""
    page.open()
    return page.js("""
        const nav = performance.getEntriesByType('navigation')[0];
        return performance.getEntriesByName('vossik first check box')[0].startTime - nav.startTime;""")


def bench(page):
    big = write("big.pud", make_map(BLOCK, 465 * 1024 - len(make_map(BLOCK))))
    page.js("performance.clearMeasures()")
    page.drop(big)
    page.no_message()
    page.box("Footman").click()
    page.click("SaveAs1")
    page.handed_back("big.pud")
    taken = "return performance.getEntriesByType('measure').map(m => [m.name, m.duration])"
    measures = page.js(taken)
    print("bench: %s: a 465 KB map inside the page: %s, together %.1f ms"
          % (engine, ", ".join("%s %.1f ms" % (n, d) for n, d in measures), sum(d for _, d in measures)))
    page.open_editor(write("bench.sav", make_game()))
    print("bench: %s: the saved-game editor: %s" % (engine, ", ".join("%s %.1f ms" % (n, d)
                                                                      for n, d in page.js(taken)[len(measures):])))


def offline(page, server):
    """Once opened, the page works without a network."""
    page.driver.execute_async_script("navigator.serviceWorker.ready.then(() => arguments[0]())")
    server.stop()
    page.reload()
    check(page.driver.find_element(By.ID, "CheckBox1").is_displayed(), "with the server gone, the page opens again")


def run(name):
    global engine
    engine = name
    started = time.time()
    downloads = tempfile.mkdtemp(dir=work)
    browser = Engines.start(name, downloads)
    server = Server(Engines.WebKit.RECORDER if name == "webkit" else None)
    try:
        page = Page(browser, server)
        if name == "chromium":
            page.driver.execute_cdp_cmd("Page.setInterceptFileChooserDialog", {"enabled": True})
        first_reload(page, browser)
        times = sorted(first_box(page) for _ in range(5))
        print("time    %-9sfrom the request to the first check box: %.0f ms (median of 5; %.0f to %.0f)"
              % (name, times[2], times[0], times[-1]))
        commands(page)
        saved_game_editor(page)
        write_back(page)
        keyboard(page)
        editor_keyboard(page)
        quiet(page, browser)
        layout(page, browser)
        if BENCH:
            page.open()
            bench(page)
        page.open()
        offline(page, server)
    finally:
        browser.quit()
        server.stop()
    if name == "webkit":
        zoomed_webkit(Server())
    if MAPS:
        on_real_maps(name)
    print("time    %-9sall of it: %.0f s" % (name, time.time() - started))


try:
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
    for name in ENGINES:
        run(name)
finally:
    shutil.rmtree(work, ignore_errors=True)

print("%d failed" % len(failures) if failures else "the page does all of it, in %s" % ", ".join(ENGINES))
for failure in failures:
    print("FAILED  " + failure)
sys.exit(1 if failures else 0)
