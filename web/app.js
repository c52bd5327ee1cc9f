// The page: the main window's controls as the web's own, over the WebAssembly module
// that holds the restriction set, the formats and the commands. Every text of the
// window's comes from the module's tables; the page only lays them out, and adds the
// few lines of its own below.
"use strict";

// What the page says in its own words, beside the window's texts: which file is
// loaded, and what a command wrote where.
const pageSays = {
  noFile: "No file loaded",
  loaded: (name) => name + " loaded.",
  written: (name, picked) => name + (picked ? " written back in place." : " written."),
  downloaded: (name, picked) => "Downloaded " + name + (picked ? " with the changes" : "") +
    " (your browser adds a number to the name if its downloads hold one already)" +
    (picked ? "; the " + name + " you opened is unchanged." : "."),
  refused: (name) => "Writing into " + name + " was not allowed. ",
  unchanged: (name) => name + " holds this already: nothing written.",
  noRestrictions: (name) => name + " holds no restrictions: nothing to remove, nothing written.",
  nothingWritten: (name) => name + ": nothing written.",
  dropHint: (kinds) => "Drop " + kinds + " on the page to load it.",
  noStart: (error) => "The page could not start: " + error,
};

(async () => {
  const vossik = await createVossik();
  const texts = vossik.texts();
  const editor = new vossik.Editor();
  const $ = (id) => document.getElementById(id);
  const withoutAccessKey = (caption) => caption.replace("&", "");
  const hintOf = (hint) => hint.replaceAll("\r", "\n");

  let section = 0;
  let player = 0;
  // The file last loaded: a map saved into again by Save to PUD and Remove, written
  // back through its handle where the browser gave one.
  let current = null;

  // What the command said, one message box after another.
  async function showMessages(messages) {
    const dialog = $("message");
    for (const message of messages) {
      dialog.className = message.icon;
      $("message-caption").textContent = message.caption;
      $("message-text").textContent = message.text;
      const closed = new Promise((resolve) => dialog.addEventListener("close", resolve, {once: true}));
      dialog.showModal();
      $("message-ok").focus();
      await closed;
    }
  }

  // ---- The controls, built from the texts ----

  // A group of controls that Tab enters and leaves as one: the arrows (wrapping),
  // Home and End move the focus within it, and `chosen` hears of the control reached.
  function rovingFocus(group, items, chosen) {
    group.addEventListener("keydown", (event) => {
      const from = items.indexOf(document.activeElement);
      const last = items.length - 1;
      const to = {ArrowRight: from + 1, ArrowLeft: from - 1, Home: 0, End: last}[event.key];
      if (from < 0 || to === undefined || event.altKey || event.ctrlKey || event.metaKey) return;
      event.preventDefault();
      const index = (to + items.length) % items.length;
      if (chosen) chosen(index);
      setStop(items, index);
      items[index].focus();
    });
    group.addEventListener("focusin", (event) => {
      const at = items.indexOf(event.target);
      if (at >= 0) setStop(items, at);
    });
  }
  const setStop = (items, index) => items.forEach((item, at) => { item.tabIndex = at === index ? 0 : -1; });

  const tabs = texts.sections.map((info, index) => {
    const tab = document.createElement("button");
    tab.type = "button";
    tab.role = "tab";
    tab.id = "tab-" + index;
    tab.setAttribute("aria-controls", "page");
    tab.textContent = info.caption;
    tab.addEventListener("click", () => { section = index; render(); });
    $("tabs").append(tab);
    return tab;
  });
  // The tab list is one stop for Tab; the arrows, Home and End move from the tab
  // that has the focus and show its page.
  rovingFocus($("tabs"), tabs, (index) => { section = index; render(); });

  const boxes = [];
  for (let bit = 0; bit < 32; ++bit) {
    const label = document.createElement("label");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.id = "CheckBox" + (bit + 1);
    box.addEventListener("change", () => {
      const start = performance.now();
      editor.setBit(section, player, (1 << bit) >>> 0, box.checked);
      render();
      performance.measure("vossik edit", {start, end: performance.now()});
    });
    label.append(box, document.createTextNode(""));
    $("boxes").append(label);
    boxes.push({label, box, name: label.lastChild});
  }

  $("only-saved-games").textContent = texts.onlyForSavedGames;
  $("player-label").textContent = texts.playerLabel;
  texts.players.forEach((name, index) => $("player").add(new Option(name, index)));
  $("player").addEventListener("change", () => { player = $("player").selectedIndex; render(); });

  function bulkButton(command) {
    const element = document.createElement("button");
    element.type = "button";
    element.id = command.name;
    element.textContent = command.caption;
    element.title = hintOf(command.hint);
    element.setAttribute("aria-label", command.group + ": " + command.caption);
    element.addEventListener("click", () => { editor.bulk(command.name, section, player); render(); });
    return element;
  }
  // The Duplicate buttons under their label; the others in rows, each after its label.
  let line = null;
  for (const command of texts.commands.filter((entry) => entry.kind === "bulk")) {
    if (command.needsPlayer) {
      const buttons = $("duplicate-buttons");
      $("duplicate-label").textContent = command.group;
      if (buttons.childNodes.length) buttons.append(" ");
      buttons.append(bulkButton(command));
      continue;
    }
    if (!line || line.firstChild.textContent !== command.group) {
      line = document.createElement("div");
      line.className = "bulk";
      const label = document.createElement("span");
      label.textContent = command.group;
      line.append(label);
      $("bulk-rows").append(line);
    }
    line.append(bulkButton(command));
  }

  const summaryButton = $("show-summary");
  summaryButton.textContent = texts.showSummary;
  summaryButton.addEventListener("click", () => {
    const shown = $("summary").hidden;
    $("summary").hidden = !shown;
    summaryButton.setAttribute("aria-expanded", String(shown));
    if (shown) $("summary").scrollIntoView({block: "nearest"});
  });
  $("summary-caption").textContent = texts.summaryCaption;
  $("summary-text").setAttribute("aria-label", texts.summaryCaption);

  // Shows the set as the window's redisplay does, with the summary and the caption.
  function render() {
    tabs.forEach((tab, index) => {
      tab.setAttribute("aria-selected", String(index === section));
    });
    setStop(tabs, section);
    $("page").setAttribute("aria-labelledby", tabs[section].id);
    $("player-heading").textContent = texts.playerLabel + " " + texts.players[player];
    const word = editor.wordOf(section, player);
    texts.sections[section].boxes.forEach((name, bit) => {
      const {label, box} = boxes[bit];
      label.hidden = name === "";
      boxes[bit].name.textContent = " " + name;
      box.checked = ((word >>> bit) & 1) === 1;
    });
    $("only-saved-games").hidden = !texts.sections[section].savedGameOnly;
    $("summary-text").textContent = editor.summary();
    document.title = editor.caption();
  }

  // ---- Files ----

  const extensionOf = (name) => name.slice(name.lastIndexOf(".") + 1).toLowerCase();

  // Lets the user pick a file of one kind: a handle to write it back through where
  // the browser has one (the File System Access API), else the file alone.
  async function pick(extension) {
    if (typeof window.showOpenFilePicker === "function") {
      try {
        const [handle] = await window.showOpenFilePicker({
          types: [{description: "." + extension, accept: {"application/octet-stream": ["." + extension]}}],
        });
        return {file: await handle.getFile(), handle};
      } catch (error) {
        if (error.name === "AbortError") return null;
        throw error;
      }
    }
    const picker = $("picker");
    // Within the editor while it is open, as the rest of the page then takes nothing.
    ($("EdSavedForm").open ? $("EdSavedForm") : document.body).append(picker);
    picker.accept = "." + extension;
    picker.value = "";
    return new Promise((resolve) => {
      picker.addEventListener("change", () => resolve(picker.files[0] ? {file: picker.files[0], handle: null} : null),
                              {once: true});
      picker.addEventListener("cancel", () => resolve(null), {once: true});
      picker.click();
    });
  }

  // Runs a command, by its name, on a file's bytes, or with none loads the file as
  // its name's kind says; the file's bytes afterwards, and whether the command
  // failed (it said so in an error box).
  async function run(command, name, bytes) {
    const start = performance.now();
    if (bytes) editor.input(bytes.length).set(bytes);
    const messages = command ? editor.run(command, name, Boolean(bytes)) : editor.load(name, Boolean(bytes));
    const output = editor.output();
    const result = {bytes: output ? output.slice() : null,
                    failed: messages.some((message) => message.icon === "error")};
    render();
    // For the benchmark: how long the command took inside the page.
    performance.measure("vossik " + (command || "Load"), {start, end: performance.now()});
    await showMessages(messages);
    return result;
  }

  function say(text) {
    $("status").textContent = text;
  }

  function showLoaded() {
    $("loaded-file").textContent = current ? current.name : pageSays.noFile;
  }

  async function load(picked) {
    const bytes = new Uint8Array(await picked.file.arrayBuffer());
    const {failed} = await run(null, picked.file.name, bytes);
    if (failed) return;
    current = {name: picked.file.name, bytes, handle: picked.handle};
    showLoaded();
    say(pageSays.loaded(current.name));
  }

  // Whether the page may write into the file behind `handle`: a file of the page's
  // own storage needs no asking, a file of the user's once.
  async function mayWrite(handle) {
    if (typeof handle.requestPermission !== "function") return true;
    return await handle.requestPermission({mode: "readwrite"}) === "granted";
  }

  // Hands a file back: into the file it came from, once the user allows it, where
  // the browser can; else as a download under its own name. The status line says
  // which; `picked` tells a file the user had from a new one.
  async function handBack(target, bytes, picked, tell = say) {
    if (!target.handle || typeof target.handle.createWritable !== "function") {
      download(target.name, bytes);
      return tell(pageSays.downloaded(target.name, picked));
    }
    try {
      if (!await mayWrite(target.handle)) {
        download(target.name, bytes);
        return tell(pageSays.refused(target.name) + pageSays.downloaded(target.name, picked));
      }
      // The browser writes a copy beside the file and puts it in place when it is whole.
      const writable = await target.handle.createWritable();
      await writable.write(bytes);
      await writable.close();
      tell(pageSays.written(target.name, picked));
    } catch (error) {
      tell(pageSays.nothingWritten(target.name));
      await showMessages([{caption: texts.errorCaption, icon: "error", text: String(error.message || error)}]);
    }
  }

  function download(name, bytes) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], {type: "application/octet-stream"}));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // A command that writes into a map or a saved game: the map loaded, or one the user
  // picks, as the window's dialog asks for one.
  async function writeInto(command, extension, useCurrent) {
    let target = useCurrent && current && extensionOf(current.name) === extension ? current : null;
    if (!target) {
      const picked = await pick(extension);
      if (!picked) return;
      target = {name: picked.file.name, bytes: new Uint8Array(await picked.file.arrayBuffer()), handle: picked.handle};
    }
    const before = target.bytes;
    const {bytes, failed} = await run(command, target.name, before);
    if (failed || !bytes) return say(pageSays.nothingWritten(target.name));
    if (bytes.length === before.length && bytes.every((byte, at) => byte === before[at])) {
      return say(command === "RemoverestrictioninfofromPUD1" ? pageSays.noRestrictions(target.name)
                                                              : pageSays.unchanged(target.name));
    }
    target.bytes = bytes;
    await handBack(target, bytes, true);
  }

  // A command that makes a new file: named after the file loaded, where the browser
  // lets the user choose a place for it.
  async function saveNew(command) {
    const stem = current ? current.name.replace(/\.[^.]*$/, "") : "restrictions";
    const extension = "." + command.fileType;
    let target = {name: stem + extension, handle: null};
    if (typeof window.showSaveFilePicker === "function") {
      try {
        const handle = await window.showSaveFilePicker({suggestedName: target.name,
          types: [{description: extension, accept: {"application/octet-stream": [extension]}}]});
        target = {name: handle.name, handle};
      } catch (error) {
        if (error.name === "AbortError") return;
        throw error;
      }
    }
    const {bytes, failed} = await run(command.name, target.name, null);
    if (failed || !bytes) return say(pageSays.nothingWritten(target.name));
    await handBack(target, bytes, false);
  }

  // Each File command as its dialog asks: a load picks a file of its kind; a save
  // makes a new file or writes into one, the map loaded being written into again.
  async function runFileCommand(command) {
    if (command.kind === "load") {
      const picked = await pick(command.fileType);
      if (picked) await load(picked);
    } else if (command.newFile) {
      await saveNew(command);
    } else {
      await writeInto(command.name, command.fileType, command.fileType === "pud");
    }
  }

  $("file-menu").setAttribute("aria-label", withoutAccessKey(texts.fileMenu));
  for (const command of texts.commands.filter((entry) => entry.kind !== "bulk")) {
    const button = document.createElement("button");
    button.type = "button";
    button.id = command.name;
    button.textContent = withoutAccessKey(command.caption);
    // What the browser refuses (a picker it will not open, a file it cannot read)
    // comes in the message box too.
    button.addEventListener("click", () => runFileCommand(command).catch((error) =>
      showMessages([{caption: texts.errorCaption, icon: "error", text: String(error.message || error)}])));
    $("file-menu").append(button);
  }
  rovingFocus($("file-menu"), [...$("file-menu").children]);
  setStop([...$("file-menu").children], 0);
  $("drop-hint").textContent = pageSays.dropHint(texts.kindsItOpens);

  // ---- The saved-game editor and its browser of built-in objectives ----

  // Built when first opened, which keeps the page's start as quick as it was.
  let game = null;
  // The game loaded, with its bytes as last loaded or handed back, and its handle.
  let gameFile = null;
  const gameTexts = () => game.texts;
  const tellGame = (text) => { $("game-status").textContent = text; };

  // Each control by its name takes its caption, start text and hint from the table.
  function nameControls(texts) {
    for (const [name, {caption, hint}] of Object.entries(texts.controls)) {
      const control = $(name);
      if (!control) continue;
      const text = withoutAccessKey(caption);
      if (control.tagName === "DIALOG") $(name + "-caption").textContent = text;
      else if (control.tagName === "FIELDSET") control.querySelector("legend").textContent = text;
      else if (control.tagName === "INPUT" && control.type !== "text") control.nextElementSibling.textContent = text;
      else if (control.tagName === "INPUT") control.value = text;
      else if (control.tagName !== "SELECT" && control.tagName !== "TEXTAREA") control.textContent = text;
      // The hint of a radio button or a check box shows over its caption too.
      if (hint) (control.type === "radio" || control.type === "checkbox" ? control.parentElement : control).title = hint;
    }
    // The one box without a label beside it is named by its hint.
    $("EdNumRescue").setAttribute("aria-label", texts.controls.EdNumRescue.hint);
    texts.eras.forEach((era) => $("EraCombo").add(new Option(era)));
    texts.levels.forEach((level) => $("ComboLevels").add(new Option(level)));
    // As the window starts, whatever a browser kept of the controls from before a reload.
    $("EraCombo").selectedIndex = -1;
    $("ComboLevels").selectedIndex = -1;
    for (const box of $("EdSavedForm").querySelectorAll("input")) box.checked = box.defaultChecked;
  }

  function setUpEditor() {
    const texts = vossik.savedGameTexts();
    game = new vossik.GameEditor();
    game.texts = texts;
    nameControls(texts);
    const boxes = texts.boxes.map((field) => Object.assign($(field.name), {field, modified: false}));
    $("EdTitle").maxLength = 31;
    // The title holds one byte a character: what the file cannot hold is refused.
    $("EdTitle").addEventListener("beforeinput", (event) => {
      const typed = event.data ?? (event.dataTransfer ? event.dataTransfer.getData("text/plain") : "");
      if (/[^\u0000-\u00ff]/.test(typed)) event.preventDefault();
    });
    for (const box of boxes) {
      box.addEventListener("input", () => { box.modified = true; });
      // What was typed counts as the focus leaves the box, not as the window loses it
      // (the box then stays the page's focus) or the editor closes.
      box.addEventListener("blur", () => {
        if (box.modified && document.activeElement !== box && $("EdSavedForm").open) commit(box);
      });
    }
    $("EraCombo").addEventListener("change", () => game.chooseEra($("EraCombo").selectedIndex));
    $("CbCustomGame").addEventListener("change", () => game.setCustomGame($("CbCustomGame").checked));
    $("CbFog").addEventListener("change", () => game.setFog($("CbFog").checked));
    $("ComboLevels").addEventListener("change", () => told(game.chooseLevel($("ComboLevels").selectedIndex)));
    for (const radio of ["RbBuiltin", "RbDestroyAll", "RbRescue", "RbManual"]) {
      $(radio).addEventListener("change", () => told(game.chooseObjective(radio, $("EdNumRescue").value),
                                                     $("EdNumRescue")));
    }
    for (const radio of ["RbRescueUnits", "RbRescueNPCs"]) {
      $(radio).addEventListener("change", () =>
        told(game.chooseHeroesOnly(radio === "RbRescueNPCs", $("EdNumRescue").value), $("EdNumRescue")));
    }
    $("BtBuiltin").addEventListener("click", browseObjectives);
    $("BtLoad").addEventListener("click", () => pick("sav").then((picked) => picked && loadGame(picked)));
    $("BtSave").addEventListener("click", saveGame);
    $("BtExit").addEventListener("click", () => $("EdSavedForm").close());
    // Closed with what was typed and not taken: the boxes show the game again.
    $("EdSavedForm").addEventListener("close", () => {
      for (const box of boxes) if (box.modified) Object.assign(box, {value: game.shown().boxes[box.id], modified: false});
    });
    setUpBrowser();
  }

  // Takes what was typed in a box into the game; false when it was refused.
  async function commit(box) {
    return told(game.enter(box.id, box.value), box);
  }

  // What the editor answered: a refusal in the error box, after which the focus is
  // back in the box with what was typed; or the objective's controls shown anew.
  async function told(outcome, box) {
    if (outcome.refused !== null) {
      await showMessages([{caption: texts.errorCaption, icon: "error", text: outcome.refused}]);
      box.focus();
      return false;
    }
    if (box) box.modified = false;
    if (outcome.refilled) showObjective(game.shown());
    return true;
  }

  function showGame() {
    const shown = game.shown();
    for (const field of gameTexts().boxes) {
      if (!field.objective) Object.assign($(field.name), {value: shown.boxes[field.name], modified: false});
    }
    $("EdTitle").maxLength = shown.titleLimit;
    $("EraCombo").selectedIndex = shown.era;
    $("CbCustomGame").checked = shown.customGame;
    $("CbFog").checked = shown.fog;
    showObjective(shown);
  }

  function showObjective(shown) {
    $("ComboLevels").selectedIndex = shown.level;
    for (const field of gameTexts().boxes) {
      if (field.objective) Object.assign($(field.name), {value: shown.boxes[field.name], modified: false});
    }
    $(shown.heroesOnly ? "RbRescueNPCs" : "RbRescueUnits").checked = true;
    $("BtBuiltin").textContent = shown.builtinCaption;
    $(shown.objective).checked = true;
  }

  async function loadGame(picked) {
    const bytes = new Uint8Array(await picked.file.arrayBuffer());
    const start = performance.now();
    game.input(bytes.length).set(bytes);
    const messages = game.load(picked.file.name);
    if (messages.length) {
      await showMessages(messages);
      return false;
    }
    gameFile = {name: picked.file.name, bytes, handle: picked.handle};
    $("game-file").textContent = gameFile.name;
    tellGame(pageSays.loaded(gameFile.name));
    showGame();
    performance.measure("vossik game loaded", {start, end: performance.now()});
    $("BtSave").disabled = false;
    return true;
  }

  // The game goes back where it came from, as the window's save dialog offers it.
  async function saveGame() {
    const bytes = game.bytes().slice();
    const before = gameFile.bytes;
    if (bytes.every((byte, at) => byte === before[at])) return tellGame(pageSays.unchanged(gameFile.name));
    gameFile.bytes = bytes;
    await handBack(gameFile, bytes, true, tellGame);
  }

  // As the window shows itself: it asks at once for a game, and warns when none is loaded.
  async function editSavedGame() {
    if (!game) {
      const start = performance.now();
      setUpEditor();
      performance.measure("vossik editor built", {start, end: performance.now()});
    }
    $("EdSavedForm").showModal();
    const picked = await pick("sav");
    if (!picked || !await loadGame(picked)) {
      await showMessages([{caption: gameTexts().warningCaption, icon: "warning", text: gameTexts().noGameLoaded}]);
      game.nothingLoaded();
      $("ComboLevels").selectedIndex = game.shown().level;
    }
  }
  $("Editasavedgame1").textContent = withoutAccessKey(texts.editSavedGame);
  $("extras-menu").setAttribute("aria-label", withoutAccessKey(texts.extrasMenu));
  $("Editasavedgame1").addEventListener("click", () => editSavedGame().catch((error) =>
    showMessages([{caption: texts.errorCaption, icon: "error", text: String(error.message || error)}])));

  // The browser: one objective at a time, paged at both ends, and handed back by Select.
  let objective = null;
  function showEntry(number) {
    objective = vossik.objective(number);
    $("StatusPanel").textContent = objective.status;
    $("Memo").value = objective.lines.join("\n");
    $("BtPrev").disabled = objective.number === 0;
    $("BtNext").disabled = objective.number === objective.last;
  }

  function setUpBrowser() {
    const browser = $("BuiltinObjForm");
    $("BtPrev").addEventListener("click", () => showEntry(objective.number - 1));
    $("BtNext").addEventListener("click", () => showEntry(objective.number + 1));
    $("BtCancel").addEventListener("click", () => browser.close());
    $("BtSelect").addEventListener("click", async () => {
      if (objective.remindsOfRescue) {
        await showMessages([{caption: texts.informationCaption, icon: "information", text: gameTexts().rescueReminder}]);
      }
      browser.close("select");
    });
    // Enter selects, as the window's default button, but on another button.
    browser.addEventListener("keydown", (event) => {
      if (event.key === "Enter" && event.target.tagName !== "BUTTON") {
        event.preventDefault();
        $("BtSelect").click();
      }
    });
  }

  async function browseObjectives() {
    const browser = $("BuiltinObjForm");
    showEntry(game.browserStart());
    browser.returnValue = "";
    const closed = new Promise((resolve) => browser.addEventListener("close", resolve, {once: true}));
    browser.showModal();
    [$("BtPrev"), $("BtNext")].find((button) => !button.disabled).focus();
    await closed;
    if (browser.returnValue === "select") told(game.objectiveChosen(objective.number));
    $("BtBuiltin").focus();
  }

  // A file dropped anywhere on the page loads by its name's kind, as `vossik FILE` does.
  document.addEventListener("dragover", (event) => {
    if (!event.dataTransfer.types.includes("Files")) return;
    event.preventDefault();
    document.body.classList.add("dragging");
  });
  document.addEventListener("dragleave", (event) => {
    if (event.relatedTarget === null) document.body.classList.remove("dragging");
  });
  document.addEventListener("drop", async (event) => {
    event.preventDefault();
    document.body.classList.remove("dragging");
    const item = [...event.dataTransfer.items].find((entry) => entry.kind === "file");
    if (!item) return;
    // The handle must be asked for while the drop is handled.
    const handle = typeof item.getAsFileSystemHandle === "function" ? item.getAsFileSystemHandle() : null;
    const file = item.getAsFile();
    let fileHandle = null;
    try {
      fileHandle = handle ? await handle : null;
    } catch {
      fileHandle = null;
    }
    const picked = {file, handle: fileHandle && fileHandle.kind === "file" ? fileHandle : null};
    // A saved game dropped on the editor loads there; the editor takes nothing else.
    if (!$("EdSavedForm").open) await load(picked);
    else if (extensionOf(file.name) === "sav") await loadGame(picked);
  });

  // A file the installed page was opened with, from the system's "Open with".
  if ("launchQueue" in window) {
    window.launchQueue.setConsumer(async (params) => {
      if (params.files.length === 1) await load({file: await params.files[0].getFile(), handle: params.files[0]});
    });
  }

  // Offline use is a gift: a page reloaded before its worker was registered just
  // registers it the next time, without a word.
  if ("serviceWorker" in navigator && location.protocol.startsWith("http")) {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }

  render();
  showLoaded();
  performance.mark("vossik first check box");
  document.body.dataset.ready = "true";
})().catch((error) => {
  // Also what a reload cuts short: the module's download, broken off as the page goes.
  document.getElementById("status").textContent = pageSays.noStart(String(error.message || error));
});
