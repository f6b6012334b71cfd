// The shell's global page API, core part: one object, `window.__SHELL__`,
// with a promise-returning call for each host operation. The host decides
// every call on its own knowledge of who is calling; nothing here is a
// security boundary, so a page that changes this object only changes its own
// calls. The shell appends the window's label as the argument when it
// injects the text.
//
// Building the API's objects costs a document more than everything else the
// shell adds, and most documents never use it; so the object is built the
// first time a page reads `window.__SHELL__`. Parts that attach themselves
// (the launcher) hand their builder to `extend` on the property's getter,
// which keeps them from building the object early.
(function (currentLabel) {
  'use strict';
  if (Object.getOwnPropertyDescriptor(window, '__SHELL__')) return;
  var built = null;
  var extensions = [];
  function get() {
    if (!built) {
      built = build();
      for (var i = 0; i < extensions.length; i++) extensions[i](built);
      extensions = null;
    }
    return built;
  }
  get.extend = function (attach) {
    if (built) attach(built);
    else extensions.push(attach);
  };
  Object.defineProperty(window, '__SHELL__', { get: get, enumerable: false, configurable: false });

  function build() {
    var doc = document;
    var CustomEventCtor = CustomEvent;
    var dispatch = EventTarget.prototype.dispatchEvent;
    var stringify = JSON.stringify;
    var parse = JSON.parse;
    var CALL = '__shell:call', REPLY = '__shell:reply', EVENT = '__shell:event';

    // --- invocation core ---------------------------------------------------------

    var pending = new Map();
    var nextId = 1;
    var mockHandler = null;

    function invoke(op, args) {
      if (mockHandler) {
        var handler = mockHandler;
        return Promise.resolve().then(function () { return handler(op, args || {}); });
      }
      return new Promise(function (resolve, reject) {
        var id = nextId++;
        var text;
        try {
          text = stringify({ id: id, op: String(op), args: args || {} });
        } catch (e) {
          reject(e);
          return;
        }
        pending.set(id, { resolve: resolve, reject: reject });
        dispatch.call(doc, new CustomEventCtor(CALL, { detail: text }));
      });
    }

    doc.addEventListener(REPLY, function (event) {
      if (typeof event.detail !== 'string') return;
      var answer;
      try { answer = parse(event.detail); } catch (e) { return; }
      var call = answer && pending.get(answer.id);
      if (!call) return;
      pending.delete(answer.id);
      if (answer.ok) call.resolve(answer.value);
      else call.reject(new Error(String(answer.error)));
    });

    class Resource {
      constructor(rid) { this.rid = rid; }
      close() { return invoke('resources.close', { rid: this.rid }); }
    }

    // Bytes travel as base64 text inside the JSON of a call.
    function toBase64(data) {
      var bytes = data instanceof Uint8Array ? data
        : data instanceof ArrayBuffer ? new Uint8Array(data)
        : ArrayBuffer.isView(data) ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
        : Uint8Array.from(data || []);
      var out = '';
      for (var i = 0; i < bytes.length; i += 0x8000) {
        out += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      return btoa(out);
    }

    function fromBase64(text) {
      var raw = atob(text);
      var bytes = new Uint8Array(raw.length);
      for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
      return bytes;
    }

    // --- units and positions -------------------------------------------------------

    class LogicalSize {
      constructor(width, height) { this.type = 'Logical'; this.width = width; this.height = height; }
      toPhysical(scale) { return new PhysicalSize(Math.round(this.width * scale), Math.round(this.height * scale)); }
      toLogical() { return this; }
    }
    class PhysicalSize {
      constructor(width, height) { this.type = 'Physical'; this.width = width; this.height = height; }
      toLogical(scale) { return new LogicalSize(this.width / scale, this.height / scale); }
      toPhysical() { return this; }
    }
    class LogicalPosition {
      constructor(x, y) { this.type = 'Logical'; this.x = x; this.y = y; }
      toPhysical(scale) { return new PhysicalPosition(Math.round(this.x * scale), Math.round(this.y * scale)); }
      toLogical() { return this; }
    }
    class PhysicalPosition {
      constructor(x, y) { this.type = 'Physical'; this.x = x; this.y = y; }
      toLogical(scale) { return new LogicalPosition(this.x / scale, this.y / scale); }
      toPhysical() { return this; }
    }
    function physicalSize(v) { return new PhysicalSize(v.width, v.height); }
    function physicalPosition(v) { return new PhysicalPosition(v.x, v.y); }

    // --- events ----------------------------------------------------------------------

    var listeners = new Map();  // listener id -> handler
    var menuActions = new Map();  // rid -> handler(item id)
    var trayActions = new Map();  // rid -> handler(tray event)

    doc.addEventListener(EVENT, function (event) {
      if (typeof event.detail !== 'string') return;
      var m;
      try { m = parse(event.detail); } catch (e) { return; }
      var handler;
      if (m.kind === 'event') {
        // One message for all of this page's listeners of the event: the
        // payload is read once, and every listener gets the same value. A
        // listener that throws is reported as its own uncaught error and
        // keeps the others from nothing.
        var ids = Array.isArray(m.ids) ? m.ids : [];
        for (var i = 0; i < ids.length; i++) {
          handler = listeners.get(ids[i]);
          if (!handler) continue;
          try {
            handler({ event: m.event, id: ids[i], payload: m.payload });
          } catch (e) {
            setTimeout(function () { throw e; }, 0);
          }
        }
      } else if (m.kind === 'menu') {
        handler = menuActions.get(m.rid);
        if (handler) handler(m.id);
      } else if (m.kind === 'tray') {
        handler = trayActions.get(m.rid);
        if (handler) handler(m.event);
      }
    });

    function targetName(target) {
      if (target === undefined || target === null) return undefined;
      if (typeof target === 'string') return target;
      return target.label !== undefined ? String(target.label) : String(target.kind || 'any');
    }

    function listenVia(op, event, handler, args) {
      return invoke(op, Object.assign({ event: event }, args || {})).then(function (id) {
        listeners.set(id, handler);
        return function unlisten() {
          listeners.delete(id);
          return invoke(op === 'app.listen' ? 'app.unlisten' : 'event.unlisten', { event: event, id: id });
        };
      });
    }

    function listen(event, handler, options) {
      return listenVia('event.listen', event, handler, { target: targetName(options && options.target) });
    }
    function once(event, handler, options) {
      var unlisten;
      var done = false;
      return listen(event, function (e) {
        if (done) return;
        done = true;
        if (unlisten) unlisten();
        handler(e);
      }, options).then(function (u) { unlisten = u; if (done) u(); return u; });
    }
    function emit(event, payload) { return invoke('event.emit', { event: event, payload: payload }); }
    function emitTo(target, event, payload) {
      return invoke('event.emit_to', { target: targetName(target), event: event, payload: payload });
    }

    var EventName = Object.freeze({
      WINDOW_RESIZED: 'window:resized',
      WINDOW_MOVED: 'window:moved',
      WINDOW_FOCUS: 'window:focus',
      WINDOW_BLUR: 'window:blur',
      WINDOW_SCALE_FACTOR_CHANGED: 'window:scale-changed',
      WINDOW_THEME_CHANGED: 'window:theme-changed',
      APP_THEME_CHANGED: 'app:theme-changed',
      APP_MONITORS_CHANGED: 'app:monitors-changed',
    });

    // --- application -------------------------------------------------------------------

    var app = {
      getName: function () { return invoke('app.name'); },
      getVersion: function () { return invoke('app.version'); },
      getIdentifier: function () { return invoke('app.identifier'); },
      getBundleType: function () { return invoke('app.bundle_type'); },
      getPlatformVersion: function () { return invoke('app.platform_version'); },
      supportsMultipleWindows: function () { return invoke('app.supports_multiple_windows'); },
      listen: function (event, handler) { return listenVia('app.listen', event, handler); },
      show: function () { return invoke('app.show'); },
      hide: function () { return invoke('app.hide'); },
      setTheme: function (theme) { return invoke('app.set_theme', { theme: theme }); },
      setDockVisibility: function (visible) { return invoke('app.set_dock_visibility', { visible: visible }); },
      setBadge: function (count) { return invoke('app.set_badge', { count: count }); },
      removeDataStore: function (id) { return invoke('app.remove_data_store', { id: id }); },
    };

    // --- images ---------------------------------------------------------------------------

    class Image extends Resource {
      static new(rgba, width, height) {
        return invoke('image.new', { rgba: toBase64(rgba), width: width, height: height }).then(function (rid) { return new Image(rid); });
      }
      static fromBytes(bytes) {
        return invoke('image.from_bytes', { bytes: toBase64(bytes) }).then(function (rid) { return new Image(rid); });
      }
      static fromPath(path) {
        return invoke('image.from_path', { path: String(path) }).then(function (rid) { return new Image(rid); });
      }
      rgba() { return invoke('image.rgba', { rid: this.rid }).then(fromBase64); }
      size() { return invoke('image.size', { rid: this.rid }); }
    }

    // An image argument may be an Image, encoded bytes or a path. Images made
    // here only to be handed over are closed again: the host keeps its own copy.
    function withImage(value, use) {
      if (value === undefined || value === null) return use(null);
      if (value instanceof Resource) return use(value.rid);
      var made = typeof value === 'string' ? Image.fromPath(value) : Image.fromBytes(value);
      return made.then(function (image) {
        return Promise.resolve(use(image.rid)).finally(function () { image.close().catch(function () {}); });
      });
    }

    // --- menus ------------------------------------------------------------------------------

    function wrapItem(info) {
      if (!info) return null;
      var Ctor = { menu: Menu, submenu: Submenu, item: MenuItem, check: CheckMenuItem, icon: IconMenuItem,
                   predefined: PredefinedMenuItem }[info.kind] || MenuItem;
      var item = new Ctor(info.rid, info.id);
      item.kind = info.kind;
      return item;
    }

    function itemRids(items) {
      return Promise.all((items || []).map(function (item) {
        if (item instanceof Resource) return item.rid;
        if (item && item.item !== undefined) return PredefinedMenuItem.new(item).then(function (m) { return m.rid; });
        if (item && item.items !== undefined) return Submenu.new(item).then(function (m) { return m.rid; });
        if (item && item.checked !== undefined) return CheckMenuItem.new(item).then(function (m) { return m.rid; });
        if (item && item.icon !== undefined) return IconMenuItem.new(item).then(function (m) { return m.rid; });
        return MenuItem.new(item || {}).then(function (m) { return m.rid; });
      }));
    }

    function createMenuThing(Ctor, kind, options) {
      var o = Object.assign({}, options || {});
      var action = o.action;
      delete o.action;
      var icon = o.icon;
      delete o.icon;
      return itemRids(o.items).then(function (rids) {
        if (o.items !== undefined) o.items = rids;
        return withImage(icon, function (iconRid) {
          if (iconRid !== null) o.icon = iconRid;
          return invoke('menu.new', { kind: kind, options: o });
        });
      }).then(function (made) {
        var thing = new Ctor(made.rid, made.id);
        thing.kind = kind;
        if (typeof action === 'function') menuActions.set(made.rid, action);
        return thing;
      });
    }

    class MenuItemBase extends Resource {
      constructor(rid, id) { super(rid); this.id = id; }
      text() { return invoke('menu.text', { rid: this.rid }); }
      setText(text) { return invoke('menu.set_text', { rid: this.rid, text: String(text) }); }
      close() { menuActions.delete(this.rid); return super.close(); }
    }

    var containerMethods = {
      append: function (items) {
        var self = this;
        return itemRids([].concat(items)).then(function (rids) { return invoke('menu.append', { rid: self.rid, items: rids }); });
      },
      prepend: function (items) {
        var self = this;
        return itemRids([].concat(items)).then(function (rids) { return invoke('menu.prepend', { rid: self.rid, items: rids }); });
      },
      insert: function (items, position) {
        var self = this;
        return itemRids([].concat(items)).then(function (rids) {
          return invoke('menu.insert', { rid: self.rid, items: rids, position: position });
        });
      },
      remove: function (item) { return invoke('menu.remove', { rid: this.rid, item: item.rid }); },
      removeAt: function (position) { return invoke('menu.remove_at', { rid: this.rid, position: position }).then(wrapItem); },
      items: function () { return invoke('menu.items', { rid: this.rid }).then(function (list) { return list.map(wrapItem); }); },
      get: function (id) { return invoke('menu.get', { rid: this.rid, id: String(id) }).then(wrapItem); },
      popup: function (at, window) {
        var args = { rid: this.rid };
        if (at) args.at = { x: at.x, y: at.y, type: at.type || 'Logical' };
        if (window) args.window = targetName(window);
        return invoke('menu.popup', args);
      },
    };

    class Menu extends MenuItemBase {
      static new(options) { return createMenuThing(Menu, 'menu', options); }
      static default() {
        return invoke('menu.create_default').then(function (made) { return wrapItem(Object.assign({ kind: 'menu' }, made)); });
      }
      setAsAppMenu() { return invoke('menu.set_as_app_menu', { rid: this.rid }); }
      setAsWindowMenu(window) {
        var args = { rid: this.rid };
        if (window) args.window = targetName(window);
        return invoke('menu.set_as_window_menu', args);
      }
    }
    Object.assign(Menu.prototype, containerMethods);

    var enableMethods = {
      isEnabled: function () { return invoke('menu.is_enabled', { rid: this.rid }); },
      setEnabled: function (enabled) { return invoke('menu.set_enabled', { rid: this.rid, enabled: !!enabled }); },
    };
    var acceleratorMethods = {
      setAccelerator: function (accelerator) {
        return invoke('menu.set_accelerator', { rid: this.rid, accelerator: accelerator === undefined ? null : accelerator });
      },
    };
    var iconMethods = {
      setIcon: function (icon) {
        var self = this;
        return withImage(icon, function (rid) { return invoke('menu.set_icon', { rid: self.rid, icon: rid }); });
      },
    };

    class Submenu extends MenuItemBase {
      static new(options) { return createMenuThing(Submenu, 'submenu', options); }
      setAsWindowsMenuForNSApp() { return invoke('menu.set_as_windows_menu_for_nsapp', { rid: this.rid }); }
      setAsHelpMenuForNSApp() { return invoke('menu.set_as_help_menu_for_nsapp', { rid: this.rid }); }
    }
    Object.assign(Submenu.prototype, containerMethods, enableMethods, iconMethods);

    class MenuItem extends MenuItemBase {
      static new(options) { return createMenuThing(MenuItem, 'item', options); }
    }
    Object.assign(MenuItem.prototype, enableMethods, acceleratorMethods);

    class CheckMenuItem extends MenuItemBase {
      static new(options) { return createMenuThing(CheckMenuItem, 'check', options); }
      isChecked() { return invoke('menu.is_checked', { rid: this.rid }); }
      setChecked(checked) { return invoke('menu.set_checked', { rid: this.rid, checked: !!checked }); }
    }
    Object.assign(CheckMenuItem.prototype, enableMethods, acceleratorMethods);

    class IconMenuItem extends MenuItemBase {
      static new(options) { return createMenuThing(IconMenuItem, 'icon', options); }
    }
    Object.assign(IconMenuItem.prototype, enableMethods, acceleratorMethods, iconMethods);

    class PredefinedMenuItem extends MenuItemBase {
      static new(options) { return createMenuThing(PredefinedMenuItem, 'predefined', options); }
    }

    // --- paths ----------------------------------------------------------------------------------

    var BaseDirectory = Object.freeze({
      Audio: 'audio', Cache: 'cache', Config: 'config', Data: 'data', LocalData: 'local_data',
      Document: 'document', Download: 'download', Picture: 'picture', Public: 'public', Video: 'video',
      Resource: 'resource', Temp: 'temp', AppConfig: 'app_config', AppData: 'app_data',
      AppLocalData: 'app_local_data', AppCache: 'app_cache', AppLog: 'app_log', Desktop: 'desktop',
      Executable: 'executable', Font: 'font', Home: 'home', Runtime: 'runtime', Template: 'template',
    });

    function dir(name) { return function () { return invoke('path.resolve_directory', { directory: name }); }; }
    var path = {
      BaseDirectory: BaseDirectory,
      sep: '/',
      delimiter: ':',
      resolveDirectory: function (directory, subpath) {
        var args = { directory: directory };
        if (subpath !== undefined) args.path = String(subpath);
        return invoke('path.resolve_directory', args);
      },
      resolve: function () { return invoke('path.resolve', { paths: Array.prototype.map.call(arguments, String) }); },
      normalize: function (p) { return invoke('path.normalize', { path: String(p) }); },
      join: function () { return invoke('path.join', { paths: Array.prototype.map.call(arguments, String) }); },
      dirname: function (p) { return invoke('path.dirname', { path: String(p) }); },
      extname: function (p) { return invoke('path.extname', { path: String(p) }); },
      basename: function (p, ext) {
        var args = { path: String(p) };
        if (ext !== undefined) args.ext = String(ext);
        return invoke('path.basename', args);
      },
      isAbsolute: function (p) { return invoke('path.is_absolute', { path: String(p) }); },
    };
    Object.keys(BaseDirectory).forEach(function (key) {
      path[key.charAt(0).toLowerCase() + key.slice(1) + 'Dir'] = dir(BaseDirectory[key]);
    });

    // --- tray -------------------------------------------------------------------------------------

    class TrayIcon extends Resource {
      constructor(rid, id) { super(rid); this.id = id; }
      static new(options) {
        var o = Object.assign({}, options || {});
        var action = o.action;
        delete o.action;
        var icon = o.icon;
        delete o.icon;
        if (o.menu instanceof Resource) o.menu = o.menu.rid;
        return withImage(icon, function (rid) {
          if (rid !== null) o.icon = rid;
          return invoke('tray.new', { options: o });
        }).then(function (made) {
          if (typeof action === 'function') trayActions.set(made.rid, action);
          return new TrayIcon(made.rid, made.id);
        });
      }
      static getById(id) {
        return invoke('tray.get_by_id', { id: String(id) }).then(function (rid) { return rid ? new TrayIcon(rid, id) : null; });
      }
      static removeById(id) { return invoke('tray.remove_by_id', { id: String(id) }); }
      setIcon(icon) {
        var self = this;
        return withImage(icon, function (rid) { return invoke('tray.set_icon', { rid: self.rid, icon: rid }); });
      }
      setMenu(menu) { return invoke('tray.set_menu', { rid: this.rid, menu: menu ? menu.rid : null }); }
      setTooltip(tooltip) { return invoke('tray.set_tooltip', { rid: this.rid, tooltip: tooltip === undefined ? null : tooltip }); }
      setTitle(title) { return invoke('tray.set_title', { rid: this.rid, title: title === undefined ? null : title }); }
      setVisible(visible) { return invoke('tray.set_visible', { rid: this.rid, visible: !!visible }); }
      setTempDirPath(p) { return invoke('tray.set_temp_dir_path', { rid: this.rid, path: p === undefined ? null : p }); }
      setIconAsTemplate(asTemplate) { return invoke('tray.set_icon_as_template', { rid: this.rid, as_template: !!asTemplate }); }
      setIconWithAsTemplate(icon, asTemplate) {
        var self = this;
        return withImage(icon, function (rid) {
          return invoke('tray.set_icon_with_as_template', { rid: self.rid, icon: rid, as_template: !!asTemplate });
        });
      }
      setShowMenuOnLeftClick(onLeft) {
        return invoke('tray.set_show_menu_on_left_click', { rid: this.rid, on_left: !!onLeft });
      }
      close() { trayActions.delete(this.rid); return super.close(); }
    }

    // --- windows ------------------------------------------------------------------------------------

    var mockedWindows = null;

    function windowCall(op, wrap) {
      return function () {
        var p = invoke(op, { label: this.label });
        return wrap ? p.then(wrap) : p;
      };
    }
    function refusedCall(op, names) {
      return function () {
        var args = {};
        for (var i = 0; i < names.length; i++) if (arguments[i] !== undefined) args[names[i]] = arguments[i];
        if (this && this.label !== undefined) args.label = this.label;
        return invoke(op, args);
      };
    }
    function monitor(m) {
      if (!m) return null;
      return {
        name: m.name,
        scaleFactor: m.scaleFactor,
        position: physicalPosition(m.position),
        size: physicalSize(m.size),
        workArea: { position: physicalPosition(m.workArea.position), size: physicalSize(m.workArea.size) },
      };
    }

    class Window {
      constructor(label, options) {
        this.label = label;
        // Creating windows is the host's to grant; this rule grants it to no page.
        if (options !== undefined) this.created = invoke('window.create', { label: label, options: options });
      }
      static getCurrent() { return new Window(mockedWindows ? mockedWindows[0] : currentLabel); }
      static getAll() {
        if (mockedWindows) return Promise.resolve(mockedWindows.map(function (l) { return new Window(l); }));
        return invoke('window.list').then(function (labels) { return labels.map(function (l) { return new Window(l); }); });
      }
      static getByLabel(label) {
        return Window.getAll().then(function (all) {
          return all.find(function (w) { return w.label === label; }) || null;
        });
      }
      listen(event, handler) { return listen(event, handler, { target: this.label }); }
      once(event, handler) { return once(event, handler, { target: this.label }); }
      emit(event, payload) { return emit(event, payload); }
      emitTo(target, event, payload) { return emitTo(target, event, payload); }
      onResized(handler) {
        return this.listen(EventName.WINDOW_RESIZED, function (e) { handler(Object.assign({}, e, { payload: physicalSize(e.payload) })); });
      }
      onMoved(handler) {
        return this.listen(EventName.WINDOW_MOVED, function (e) { handler(Object.assign({}, e, { payload: physicalPosition(e.payload) })); });
      }
      onFocusChanged(handler) {
        var self = this;
        return Promise.all([
          self.listen(EventName.WINDOW_FOCUS, function (e) { handler(Object.assign({}, e, { payload: true })); }),
          self.listen(EventName.WINDOW_BLUR, function (e) { handler(Object.assign({}, e, { payload: false })); }),
        ]).then(function (u) { return function () { u[0](); u[1](); }; });
      }
      onScaleChanged(handler) { return this.listen(EventName.WINDOW_SCALE_FACTOR_CHANGED, handler); }
      onThemeChanged(handler) { return this.listen(EventName.WINDOW_THEME_CHANGED, handler); }
    }

    var reads = {
      scaleFactor: 'window.scale_factor', isFullscreen: 'window.is_fullscreen', isMinimized: 'window.is_minimized',
      isMaximized: 'window.is_maximized', isFocused: 'window.is_focused', isDecorated: 'window.is_decorated',
      isResizable: 'window.is_resizable', isMaximizable: 'window.is_maximizable',
      isMinimizable: 'window.is_minimizable', isClosable: 'window.is_closable', isVisible: 'window.is_visible',
      isEnabled: 'window.is_enabled', isAlwaysOnTop: 'window.is_always_on_top',
      isVisibleOnAllWorkspaces: 'window.is_visible_on_all_workspaces', title: 'window.title',
      theme: 'window.theme', toggleMaximize: 'window.toggle_maximize',
    };
    Object.keys(reads).forEach(function (name) { Window.prototype[name] = windowCall(reads[name]); });
    Window.prototype.innerPosition = windowCall('window.inner_position', physicalPosition);
    Window.prototype.outerPosition = windowCall('window.outer_position', physicalPosition);
    Window.prototype.innerSize = windowCall('window.inner_size', physicalSize);
    Window.prototype.outerSize = windowCall('window.outer_size', physicalSize);

    var changes = {
      close: [], destroy: [], show: [], hide: [], minimize: [], unminimize: [], maximize: [], unmaximize: [],
      setFocus: [], setTitle: ['title'], setSize: ['size'], setMinSize: ['size'], setMaxSize: ['size'],
      setPosition: ['position'], center: [], setResizable: ['resizable'], setMaximizable: ['maximizable'],
      setMinimizable: ['minimizable'], setClosable: ['closable'], setDecorations: ['decorations'],
      setAlwaysOnTop: ['always_on_top'], setFullscreen: ['fullscreen'], setEnabled: ['enabled'],
      setTheme: ['theme'], setIcon: ['icon'], setSkipTaskbar: ['skip'],
      setVisibleOnAllWorkspaces: ['visible'], requestUserAttention: ['type'], startDragging: [],
    };
    Object.keys(changes).forEach(function (name) {
      var op = 'window.' + name.replace(/[A-Z]/g, function (c) { return '_' + c.toLowerCase(); });
      Window.prototype[name] = refusedCall(op, changes[name]);
    });

    var windowModule = {
      Window: Window,
      getCurrentWindow: Window.getCurrent,
      getAllWindows: Window.getAll,
      currentMonitor: function () { return invoke('window.current_monitor', { label: currentLabel }).then(monitor); },
      primaryMonitor: function () { return invoke('window.primary_monitor').then(monitor); },
      monitorFromPoint: function (x, y) { return invoke('window.monitor_from_point', { x: x, y: y }).then(monitor); },
      availableMonitors: function () { return invoke('window.available_monitors').then(function (l) { return l.map(monitor); }); },
      cursorPosition: function () { return invoke('window.cursor_position').then(physicalPosition); },
    };

    // --- web views -------------------------------------------------------------------------------------

    class Webview {
      constructor(window, label, options) {
        this.window = window;
        this.label = label;
        if (options !== undefined) this.created = invoke('webview.create', { label: label, options: options });
      }
      static getCurrent() {
        var w = Window.getCurrent();
        return new Webview(w, w.label);
      }
      static getAll() {
        return invoke('webview.list').then(function (list) {
          return list.map(function (v) { return new Webview(new Window(v.window), v.label); });
        });
      }
      position() { return invoke('webview.position', { label: this.label }).then(physicalPosition); }
      size() { return invoke('webview.size', { label: this.label }).then(physicalSize); }
      toggleDevtools() { return invoke('webview.toggle_devtools', { label: this.label }); }
      listen(event, handler) { return listen(event, handler, { target: this.label }); }
      once(event, handler) { return once(event, handler, { target: this.label }); }
      emit(event, payload) { return emit(event, payload); }
      emitTo(target, event, payload) { return emitTo(target, event, payload); }
    }
    var webviewChanges = {
      close: [], show: [], hide: [], setSize: ['size'], setPosition: ['position'], setFocus: [],
      setZoom: ['zoom'], reparent: ['window'], setBackgroundColor: ['color'], clearAllBrowsingData: [],
    };
    Object.keys(webviewChanges).forEach(function (name) {
      var op = name === 'clearAllBrowsingData' ? 'webview.clear_browsing_data'
        : 'webview.' + name.replace(/[A-Z]/g, function (c) { return '_' + c.toLowerCase(); });
      Webview.prototype[name] = refusedCall(op, webviewChanges[name]);
    });

    class WebviewWindow extends Window {
      static getCurrent() { return new WebviewWindow(Window.getCurrent().label); }
      static getAll() {
        return Window.getAll().then(function (all) { return all.map(function (w) { return new WebviewWindow(w.label); }); });
      }
    }
    ['position', 'size', 'toggleDevtools', 'setZoom', 'reparent', 'setBackgroundColor', 'clearAllBrowsingData'].forEach(function (name) {
      WebviewWindow.prototype[name] = Webview.prototype[name];
    });

    // --- test mocks -------------------------------------------------------------------------------------

    var mocks = {
      mockIPC: function (handler) { mockHandler = typeof handler === 'function' ? handler : null; },
      mockWindows: function (current) {
        mockedWindows = [current].concat(Array.prototype.slice.call(arguments, 1));
      },
      clearMocks: function () { mockHandler = null; mockedWindows = null; },
    };

    var api = {
      core: { invoke: invoke, Resource: Resource },
      app: app,
      dpi: { LogicalSize: LogicalSize, PhysicalSize: PhysicalSize, LogicalPosition: LogicalPosition, PhysicalPosition: PhysicalPosition },
      event: { listen: listen, once: once, emit: emit, emitTo: emitTo, EventName: EventName },
      image: { Image: Image },
      menu: { Menu: Menu, Submenu: Submenu, MenuItem: MenuItem, CheckMenuItem: CheckMenuItem, IconMenuItem: IconMenuItem,
              PredefinedMenuItem: PredefinedMenuItem },
      mocks: mocks,
      path: path,
      tray: { TrayIcon: TrayIcon },
      webview: { Webview: Webview, getCurrentWebview: Webview.getCurrent, getAllWebviews: Webview.getAll },
      webviewWindow: { WebviewWindow: WebviewWindow, getCurrentWebviewWindow: WebviewWindow.getCurrent,
                       getAllWebviewWindows: WebviewWindow.getAll },
      window: windowModule,
    };
    return api;
  }
})
