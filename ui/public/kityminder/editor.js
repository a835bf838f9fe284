// The mind-map editor of the host page, written over the mind-map core: a toolbar, keyboard
// editing, in-place text editing, snapshot undo history and the hotbox. It hands the editor and
// the mind map to window.__kmInit (host.js) once both exist.
(function () {
  "use strict";

  var DEFAULT_CHILD_TEXT = "分支主题";
  var HISTORY_LIMIT = 200;
  var TYPING_PAUSE_MS = 200;

  var TEMPLATES = [
    ["default", "思维导图"], ["right", "目录组织图"], ["structure", "组织结构图"],
    ["filetree", "目录结构"], ["fish-bone", "鱼骨图"], ["tianpan", "天盘图"],
  ];
  var THEMES = [
    ["classic", "经典"], ["classic-compact", "紧凑经典"], ["fresh-blue", "天空蓝"],
    ["fresh-green", "文艺绿"], ["fresh-purple", "脑残紫"], ["fresh-pink", "脑残粉"],
    ["fresh-red", "清新红"], ["fresh-soil", "泥土黄"], ["snow", "温柔冷光"],
    ["wire", "线框"], ["fish", "鱼骨图"], ["tianpan", "天盘"],
  ];

  // ---- small DOM helpers -------------------------------------------------------------------

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(label, title, onClick) {
    var node = element("button", "km-button", label);
    node.type = "button";
    node.title = title;
    // Keep the keyboard focus on the map while clicking the toolbar.
    node.addEventListener("mousedown", function (event) { event.preventDefault(); });
    node.addEventListener("click", onClick);
    return node;
  }

  function select(title, options, onChange) {
    var node = element("select", "km-select");
    node.title = title;
    options.forEach(function (option) {
      var item = element("option", "", option[1]);
      item.value = option[0];
      node.appendChild(item);
    });
    node.addEventListener("change", function () { onChange(node.value); });
    return node;
  }

  // ---- history: whole-map snapshots taken after each change --------------------------------

  function History(minder) {
    this.minder = minder;
    this.undoStack = [];
    this.redoStack = [];
    this.current = null;
    this.restoring = false;
  }

  History.prototype.reset = function () {
    this.undoStack = [];
    this.redoStack = [];
    this.current = JSON.stringify(this.minder.exportJson());
  };

  History.prototype.record = function () {
    if (this.restoring) return;
    var snapshot = JSON.stringify(this.minder.exportJson());
    if (snapshot === this.current) return;
    if (this.current !== null) this.undoStack.push(this.current);
    if (this.undoStack.length > HISTORY_LIMIT) this.undoStack.shift();
    this.redoStack = [];
    this.current = snapshot;
  };

  History.prototype.restore = function (snapshot) {
    this.restoring = true;
    try {
      this.minder.importJson(JSON.parse(snapshot));
    } finally {
      this.restoring = false;
    }
    this.current = snapshot;
    // importJson announces a content change; nothing else needs recording for it.
  };

  History.prototype.undo = function () {
    if (!this.undoStack.length) return false;
    this.redoStack.push(this.current);
    this.restore(this.undoStack.pop());
    return true;
  };

  History.prototype.redo = function () {
    if (!this.redoStack.length) return false;
    this.undoStack.push(this.current);
    this.restore(this.redoStack.pop());
    return true;
  };

  // ---- the editor ----------------------------------------------------------------------------

  function Editor(root) {
    this.root = root;
    this.readonly = false;
    this.editing = null; // { node, original }
    this.composing = false;
    this.build();
  }

  Editor.prototype.build = function () {
    var self = this;
    this.toolbar = element("div", "km-toolbar");
    this.canvas = element("div", "km-canvas");
    this.root.appendChild(this.toolbar);
    this.root.appendChild(this.canvas);

    this.minder = new kityminder.Minder({ enableKeyReceiver: false, enableAnimation: true });
    this.minder.renderTo(this.canvas);
    this.minder.select(this.minder.getRoot(), true);
    this.history = new History(this.minder);
    this.history.reset();
    this.minder.on("contentchange", function () { self.history.record(); self.refreshToolbar(); });
    this.minder.on("selectionchange", function () { self.refreshToolbar(); });

    this.buildToolbar();
    this.buildReceiver();
    this.buildPopover();
    this.buildHotbox();
    this.bindMouse();
  };

  Editor.prototype.command = function (name) {
    if (this.readonly) return false;
    if (this.minder.queryCommandState(name) === -1) return false;
    this.minder.execCommand.apply(this.minder, arguments);
    return true;
  };

  Editor.prototype.buildToolbar = function () {
    var self = this;
    var bar = this.toolbar;
    var group = function () { var g = element("div", "km-group"); bar.appendChild(g); return g; };

    var edit = group();
    edit.appendChild(button("↶", "撤销 (Ctrl+Z)", function () { self.undo(); }));
    edit.appendChild(button("↷", "重做 (Ctrl+Y)", function () { self.redo(); }));
    edit.appendChild(button("+子", "插入下级主题 (Tab)", function () { self.appendNode("AppendChildNode"); }));
    edit.appendChild(button("+同", "插入同级主题 (Enter)", function () { self.appendNode("AppendSiblingNode"); }));
    edit.appendChild(button("✕", "删除 (Delete)", function () { self.command("RemoveNode"); }));

    var marks = group();
    this.prioritySelect = select("优先级", [["", "优先级"], ["0", "移除优先级"]].concat(
      [1, 2, 3, 4, 5, 6, 7, 8, 9].map(function (n) { return [String(n), "P" + n]; })), function (value) {
      if (value !== "") self.command("priority", value === "0" ? null : Number(value));
      self.refreshToolbar();
      self.focus();
    });
    marks.appendChild(this.prioritySelect);
    this.progressSelect = select("进度", [["", "进度"], ["0", "移除进度"]].concat(
      [1, 2, 3, 4, 5, 6, 7, 8, 9].map(function (n) { return [String(n), Math.round(((n - 1) / 8) * 100) + "%"]; })), function (value) {
      if (value !== "") self.command("progress", value === "0" ? null : Number(value));
      self.refreshToolbar();
      self.focus();
    });
    marks.appendChild(this.progressSelect);
    marks.appendChild(button("备注", "备注", function () { self.editAttribute("note", "备注", true); }));
    marks.appendChild(button("链接", "超链接", function () { self.editAttribute("hyperlink", "链接地址", false); }));
    marks.appendChild(button("图片", "图片地址", function () { self.editAttribute("image", "图片地址", false); }));

    var look = group();
    this.templateSelect = select("模板", TEMPLATES, function (value) { self.command("template", value); self.focus(); });
    this.themeSelect = select("主题", THEMES, function (value) { self.command("theme", value); self.focus(); });
    look.appendChild(this.templateSelect);
    look.appendChild(this.themeSelect);

    var view = group();
    view.classList.add("km-view");
    view.appendChild(button("展开", "展开全部", function () { self.minder.execCommand("expandtolevel", 9999); }));
    view.appendChild(button("收起", "收起到一级", function () { self.minder.execCommand("expandtolevel", 1); }));
    view.appendChild(button("＋", "放大", function () { self.minder.execCommand("zoomin"); }));
    view.appendChild(button("－", "缩小", function () { self.minder.execCommand("zoomout"); }));
    view.appendChild(button("适应", "回到中心并适应", function () { self.minder.execCommand("camera", self.minder.getRoot(), 600); }));
  };

  Editor.prototype.refreshToolbar = function () {
    this.prioritySelect.value = "";
    this.progressSelect.value = "";
    this.templateSelect.value = this.minder.queryCommandValue("template") || "default";
    this.themeSelect.value = this.minder.queryCommandValue("theme") || "fresh-blue";
  };

  // ---- keyboard: one hidden text area receives every key and becomes the text editor ------

  Editor.prototype.buildReceiver = function () {
    var self = this;
    var receiver = this.receiver = element("textarea", "km-text-editor");
    receiver.setAttribute("aria-label", "主题文字");
    receiver.spellcheck = false;
    this.canvas.appendChild(receiver);
    receiver.addEventListener("keydown", function (event) { self.onKeyDown(event); });
    receiver.addEventListener("keyup", function (event) { self.onKeyUp(event); });
    receiver.addEventListener("input", function () { self.onInput(); });
    receiver.addEventListener("compositionstart", function () {
      self.composing = true;
      if (!self.editing) self.beginEdit(false);
    });
    receiver.addEventListener("compositionend", function () { self.composing = false; self.onInput(); });
    receiver.addEventListener("blur", function () { if (self.editing) self.finishEdit(); });
    receiver.addEventListener("copy", function (event) { if (!self.editing) { self.command("copy"); event.preventDefault(); } });
    receiver.addEventListener("cut", function (event) { if (!self.editing) { self.command("cut"); event.preventDefault(); } });
    receiver.addEventListener("paste", function (event) { if (!self.editing) { self.command("paste"); event.preventDefault(); } });
    this.focus();
  };

  Editor.prototype.focus = function () {
    if (document.activeElement !== this.receiver) this.receiver.focus({ preventScroll: true });
  };

  Editor.prototype.hotboxOpen = function () {
    return Boolean(this.hotbox) && this.hotbox.state() !== "idle";
  };

  // While the hotbox is open it takes every key; the space key opens it when it is let go.
  Editor.prototype.onKeyUp = function (event) {
    if (this.editing || !this.hotbox) return;
    if (this.hotboxOpen() || (event.key === " " && !this.readonly && this.minder.getSelectedNode())) {
      this.hotbox.dispatch(event);
      event.preventDefault();
    }
  };

  Editor.prototype.onKeyDown = function (event) {
    if (this.editing) return this.onEditingKey(event);
    if (this.hotboxOpen()) {
      this.hotbox.dispatch(event);
      event.preventDefault();
      return;
    }
    var key = event.key;
    var ctrl = event.ctrlKey || event.metaKey;
    var handled = true;
    if (ctrl && !event.shiftKey && (key === "z" || key === "Z")) this.undo();
    else if (ctrl && (key === "y" || key === "Y" || (event.shiftKey && (key === "z" || key === "Z")))) this.redo();
    else if (ctrl && (key === "c" || key === "x" || key === "v")) handled = false; // copy, cut and paste events
    else if (ctrl && (key === "=" || key === "+")) this.minder.execCommand("zoomin");
    else if (ctrl && key === "-") this.minder.execCommand("zoomout");
    else if (key === "Tab" || key === "Insert") this.appendNode("AppendChildNode");
    else if (key === "Enter") this.appendNode("AppendSiblingNode");
    else if (key === "Delete" || key === "Backspace") this.command("RemoveNode");
    else if (key === "F2") this.beginEdit(true);
    else if (key === "/") this.toggleExpand();
    else if (key === " ") handled = true; // opens the hotbox on key up
    else if (key.indexOf("Arrow") === 0) this.minder._firePharse(event); // the core moves the selection
    else if (key.length === 1 && !ctrl && !event.altKey && !this.readonly && this.minder.getSelectedNode()) {
      // A printable key starts editing: the text area takes the character as the new text.
      this.beginEdit(false);
      handled = false;
    } else handled = false;
    if (handled) event.preventDefault();
  };

  Editor.prototype.onEditingKey = function (event) {
    if (this.composing || event.isComposing || event.keyCode === 229) return;
    if (event.key === "Enter" && !event.shiftKey) {
      event.preventDefault();
      this.finishEdit();
    } else if (event.key === "Escape") {
      event.preventDefault();
      this.cancelEdit();
    } else if (event.key === "Tab") {
      event.preventDefault();
      this.finishEdit();
      this.appendNode("AppendChildNode");
    }
  };

  Editor.prototype.toggleExpand = function () {
    var node = this.minder.getSelectedNode();
    if (!node || !node.children.length) return;
    this.minder.execCommand(node.isExpanded() ? "collapse" : "expand");
  };

  Editor.prototype.appendNode = function (commandName) {
    if (this.editing) this.finishEdit();
    if (this.command(commandName, DEFAULT_CHILD_TEXT)) this.beginEdit(true);
  };

  // ---- in-place text editing -----------------------------------------------------------------

  Editor.prototype.beginEdit = function (keepText) {
    var node = this.minder.getSelectedNode();
    if (!node || this.readonly) return;
    var original = node.getText() || "";
    this.editing = { node: node, original: original };
    this.receiver.value = keepText ? original : "";
    this.receiver.classList.add("km-editing");
    this.placeReceiver();
    this.focus();
    if (keepText) this.receiver.select();
  };

  Editor.prototype.placeReceiver = function () {
    var node = this.editing.node;
    var paperBox = node.getRenderBox("TextRenderer", "screen");
    var canvasBox = this.canvas.getBoundingClientRect();
    var paperRect = this.minder.getPaper().container.getBoundingClientRect();
    var style = this.receiver.style;
    style.left = Math.round(paperBox.x + paperRect.left - canvasBox.left - 4) + "px";
    style.top = Math.round(paperBox.y + paperRect.top - canvasBox.top - 4) + "px";
    style.minWidth = Math.max(60, Math.round(paperBox.width + 16)) + "px";
    style.fontSize = (node.getStyle("font-size") || 14) + "px";
  };

  // Shows each keystroke on the node itself while the text area holds the edit.
  Editor.prototype.onInput = function () {
    if (!this.editing) {
      this.receiver.value = "";
      return;
    }
    if (this.composing) return;
    var node = this.editing.node;
    node.setText(this.receiver.value);
    node.render();
    this.scheduleLayout();
  };

  // Drawing the topic shows the key at once; laying the whole map out again is left until the
  // typing pauses, since on a large map it costs far more than a key may.
  Editor.prototype.scheduleLayout = function () {
    var self = this;
    clearTimeout(this.layoutTimer);
    this.layoutTimer = setTimeout(function () {
      self.minder.layout(0);
      if (self.editing) self.placeReceiver();
    }, TYPING_PAUSE_MS);
  };

  Editor.prototype.closeEdit = function () {
    clearTimeout(this.layoutTimer);
    var editing = this.editing;
    this.editing = null;
    this.composing = false;
    this.receiver.classList.remove("km-editing");
    this.receiver.removeAttribute("style");
    this.receiver.value = "";
    return editing;
  };

  Editor.prototype.finishEdit = function () {
    var editing = this.closeEdit();
    if (!editing) return;
    var text = editing.node.getText();
    // Restore the original first, so the text command records one change from it.
    editing.node.setText(editing.original);
    this.minder.select(editing.node, true);
    if (text !== editing.original) this.minder.execCommand("text", text);
    else {
      editing.node.render();
      this.minder.layout(0);
    }
    this.focus();
  };

  Editor.prototype.cancelEdit = function () {
    var editing = this.closeEdit();
    if (!editing) return;
    editing.node.setText(editing.original);
    editing.node.render();
    this.minder.layout(0);
    this.focus();
  };

  Editor.prototype.undo = function () { if (!this.readonly && this.history.undo()) this.focus(); };
  Editor.prototype.redo = function () { if (!this.readonly && this.history.redo()) this.focus(); };

  // ---- note, hyperlink and image: one small form ---------------------------------------------

  Editor.prototype.buildPopover = function () {
    var self = this;
    var form = this.popover = element("form", "km-popover");
    this.popoverLabel = element("label", "km-popover-label");
    this.popoverInput = element("input", "km-popover-input");
    this.popoverArea = element("textarea", "km-popover-input");
    var actions = element("div", "km-popover-actions");
    var cancel = button("取消", "取消", function () { self.closePopover(); });
    var ok = element("button", "km-button km-primary", "确定");
    ok.type = "submit";
    actions.appendChild(cancel);
    actions.appendChild(ok);
    form.appendChild(this.popoverLabel);
    form.appendChild(this.popoverInput);
    form.appendChild(this.popoverArea);
    form.appendChild(actions);
    form.hidden = true;
    form.addEventListener("submit", function (event) {
      event.preventDefault();
      var field = self.popoverMultiline ? self.popoverArea : self.popoverInput;
      var value = field.value.trim();
      self.command(self.popoverCommand, value === "" ? null : value);
      self.closePopover();
    });
    form.addEventListener("keydown", function (event) { if (event.key === "Escape") self.closePopover(); });
    this.root.appendChild(form);
  };

  Editor.prototype.editAttribute = function (commandName, label, multiline) {
    if (this.readonly || !this.minder.getSelectedNode()) return;
    this.popoverCommand = commandName;
    this.popoverMultiline = multiline;
    this.popoverLabel.textContent = label;
    var field = multiline ? this.popoverArea : this.popoverInput;
    this.popoverInput.hidden = multiline;
    this.popoverArea.hidden = !multiline;
    var current = this.minder.queryCommandValue(commandName);
    field.value = current && typeof current === "object" ? current.url || "" : current || "";
    this.popover.hidden = false;
    field.focus();
  };

  Editor.prototype.closePopover = function () {
    this.popover.hidden = true;
    this.focus();
  };

  // ---- mouse ----------------------------------------------------------------------------------

  Editor.prototype.bindMouse = function () {
    var self = this;
    this.minder.on("dblclick", function () {
      if (self.minder.getSelectedNode()) self.beginEdit(true);
    });
    this.minder.on("mousedown", function () {
      if (self.editing) self.finishEdit();
      setTimeout(function () { self.focus(); }, 0);
    });
  };

  // ---- hotbox on the space key ----------------------------------------------------------------

  Editor.prototype.buildHotbox = function () {
    var self = this;
    if (typeof HotBox !== "function") return;
    var hotbox = this.hotbox = new HotBox(this.root);
    var main = hotbox.state("main");
    var run = function (action) { return function () { action(); self.focus(); }; };
    main.button({ position: "center", label: "编辑", key: "F2", action: run(function () { self.beginEdit(true); }) });
    main.button({ position: "ring", label: "下级", key: "Tab", action: run(function () { self.appendNode("AppendChildNode"); }) });
    main.button({ position: "ring", label: "同级", key: "Enter", action: run(function () { self.appendNode("AppendSiblingNode"); }) });
    main.button({ position: "ring", label: "删除", key: "Delete", action: run(function () { self.command("RemoveNode"); }) });
    main.button({ position: "ring", label: "备注", key: "N", action: function () { self.editAttribute("note", "备注", true); } });
    main.button({ position: "ring", label: "链接", key: "H", action: function () { self.editAttribute("hyperlink", "链接地址", false); } });
    main.button({ position: "ring", label: "图片", key: "I", action: function () { self.editAttribute("image", "图片地址", false); } });
    main.button({ position: "bottom", label: "撤销", key: "Z", action: run(function () { self.undo(); }) });
    main.button({ position: "bottom", label: "重做", key: "Y", action: run(function () { self.redo(); }) });
    hotbox.$element.addEventListener("keydown", function (event) {
      if (event.key === "Escape") setTimeout(function () { self.focus(); }, 0);
    });
  };

  // ---- read-only mode -------------------------------------------------------------------------

  Editor.prototype.setReadOnly = function (readonly) {
    if (this.editing) this.cancelEdit();
    this.readonly = !!readonly;
    this.root.classList.toggle("km-readonly", this.readonly);
    this.toolbar.querySelectorAll("button, select").forEach(function (control) {
      control.disabled = readonly && !control.closest(".km-view");
    });
    if (this.readonly) this.minder.disable();
    else this.minder.enable();
  };

  // ---- theme of the surrounding program -------------------------------------------------------

  function followProgramTheme() {
    var apply = function () {
      var theme = "light";
      try {
        theme = window.parent.document.documentElement.getAttribute("data-theme") || "light";
      } catch (error) {
        // Another origin: keep the light look.
      }
      document.documentElement.setAttribute("data-theme", theme);
    };
    apply();
    try {
      new MutationObserver(apply).observe(window.parent.document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
    } catch (error) {
      // Another origin: nothing to follow.
    }
  }

  function start() {
    followProgramTheme();
    var editor = new Editor(document.getElementById("km-editor"));
    editor.refreshToolbar();
    window.__kmEditor = editor;
    if (typeof window.__kmInit === "function") window.__kmInit(editor, editor.minder);
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
