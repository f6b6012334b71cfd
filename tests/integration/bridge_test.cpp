// The page bridge with the real loop, the real web view and the shell's own
// pages under the application origin, in this process: each test builds an
// application with one window, its pages make their calls through the page
// API and settle a report with what they saw, and the test reads the report
// from the page.
#include "shell/bridge.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "app/client_config.h"
#include "shell/app.h"
#include "shell/menu.h"
#include "shell/tray.h"
#include "toolkit_probe.h"
#include "web_view_test.h"

namespace {

using nlohmann::json;
using web_view_test::TestPages;

// Shared by the pages: `check(name, promise)` records a value or an error,
// `finish(key)` settles the report `key` with everything recorded, and
// `report(key)` is the promise the test awaits. Reports live in the top
// page, so a frame of the same origin reports there too.
const char* HELPERS = R"JS(
var S = window.__SHELL__, out = {};
function check(name, f) {
  return Promise.resolve().then(f).then(function (v) { out[name] = {ok: v === undefined ? null : v}; },
                                        function (e) { out[name] = {err: String(e && e.message || e)}; });
}
function entry(key) {
  var all = top.__reports || (top.__reports = {});
  if (!all[key]) {
    var e = all[key] = {};
    e.promise = new Promise(function (resolve) { e.resolve = resolve; });
  }
  return all[key];
}
function report(key) { return entry(key).promise; }
function finish(key) { entry(key).resolve(JSON.parse(JSON.stringify(out))); }
)JS";

// The helpers go into the head, so S, out, check and finish exist before a script in the body
// runs; being plain var and function globals, they are shared by the scripts of one document. An
// empty body still gives a page with the helpers and S, which is why a test can evaluate tray code
// on blank.html.
std::string page(const std::string& body) {
  // The first literal is wrapped in std::string because HELPERS is a plain pointer, and two const
  // char pointers cannot be added.
  return std::string("<!doctype html><html><head><meta charset=utf-8><script>") + HELPERS + "</script></head><body>" +
         body + "</body></html>";
}

// The reads a site page may make, the changes it may not, and what its own
// frame gets.
const char* CALLS = R"HTML(
<iframe src="app://localhost/frame.html"></iframe>
<script>
out.api = !!S;
var w = S && S.window.getCurrentWindow();
Promise.resolve().then(function () { if (!S) return; return Promise.all([
  check('name', function () { return S.app.getName(); }),
  check('version', function () { return S.app.getVersion(); }),
  check('identifier', function () { return S.app.getIdentifier(); }),
  check('title', function () { return w.title(); }),
  check('size', function () { return w.innerSize(); }),
  check('label', function () { return S.core.invoke('window.current'); }),
  check('join', function () { return S.path.join('a', '..', 'b', 'c.txt'); }),
  check('setSize', function () { return w.setSize(new S.dpi.LogicalSize(100, 100)); }),
  check('hide', function () { return w.hide(); }),
  check('close', function () { return w.close(); }),
  check('openUrl', function () { return S.launcher.openUrl('https://example.com/'); }),
  check('openPath', function () { return S.launcher.openPath('/etc/hosts'); }),
  check('unknown', function () { return S.core.invoke('window.no_such_thing'); }),
  check('badArgs', function () { return S.core.invoke('path.join', {paths: 'a'}); }),
  check('extraArgs', function () { return S.core.invoke('app.name', {sneaky: 1}); }),
]); }).then(function () { finish('main'); });
</script>)HTML";

// A frame of the same origin: no API of its own, and its own document's
// relay events reach no relay. Had one taken the call, its answer would
// come before that of a call posted after it through the top page's relay,
// as the host answers a web process's messages in the order they came.
const char* FRAME = R"HTML(<script>
out.api = typeof window.__SHELL__;
var answered = false;
document.addEventListener('__shell:reply', function () { answered = true; });
document.dispatchEvent(new CustomEvent('__shell:call', {detail: JSON.stringify({id: 1, op: 'app.name', args: {}})}));
var after = parent.__SHELL__ ? parent.__SHELL__.core.invoke('app.name') : Promise.resolve();
after.catch(function () {}).then(function () { out.answered = answered; finish('frame'); });
</script>)HTML";

// What a page makes belongs to its document: it dies with it.
const char* MAKE = R"HTML(<script>
var heard;
var pinged = new Promise(function (resolve) { heard = resolve; });
S.image.Image.new(new Uint8Array(2 * 3 * 4).fill(7), 2, 3).then(function (img) {
  return img.size().then(function (size) {
    out.size = size;
    sessionStorage.setItem('rid', String(img.rid));
    return S.event.listen('ping', function (e) { out.heard = e.payload; heard(); });
  });
}).then(function () {
  return S.event.emit('ping', {n: 1});
}).then(function () {
  // The event comes back on its own way: leave once it has.
  return pinged;
}).then(function () {
  sessionStorage.setItem('first', JSON.stringify(out));
  location.href = 'app://localhost/after.html';
});
</script>)HTML";
// Runs in the document that replaces make.html. JavaScript globals do not survive that navigation
// but sessionStorage does, so the earlier report and the old image's rid travel through it as
// strings, and Number turns the rid back into what the operation takes. The new document then asks
// for an image that its predecessor made.
const char* AFTER = R"HTML(<script>
out.first = JSON.parse(sessionStorage.getItem('first'));
check('oldImage', function () { return S.core.invoke('image.size', {rid: Number(sessionStorage.getItem('rid'))}); })
  .then(function () { finish('after'); });
</script>)HTML";

// Every granted operation once, with arguments that make sense, after the
// resources they need; then resources of the wrong kind. Each answer is
// recorded under the operation's name.
const char* SWEEP = R"HTML(<script>
var I = S.core.invoke;
var PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
function call(name, op, args) { return check(name, function () { return I(op, args); }); }
function ok(name) { return out[name] && out[name].ok; }
(async function () {
  await call('image.new', 'image.new', {rgba: btoa('\xff\x00\x00\xff'), width: 1, height: 1});
  var img = ok('image.new');
  await call('image.from_bytes', 'image.from_bytes', {bytes: PNG});
  await call('image.from_path', 'image.from_path', {path: location.hash.slice(1).split('|')[0]});
  await call('image.from_path:fifo', 'image.from_path', {path: location.hash.slice(1).split('|')[1]});
  await call('image.from_path:missing', 'image.from_path', {path: '/nonexistent/x.png'});
  await call('image.from_bytes:junk', 'image.from_bytes', {bytes: btoa('not an image')});
  // Other formats: their header is read by the system's loader first.
  var GIF = 'R0lGODlhAgABAIAAAAAAAP///yH5BAEAAAAALAAAAAACAAEAAAICBAoAOw==';
  await call('image.from_bytes:gif', 'image.from_bytes', {bytes: GIF});
  if (ok('image.from_bytes:gif')) await call('image.size:gif', 'image.size', {rid: ok('image.from_bytes:gif')});
  // A BMP header that declares 10000x10000 pixels, and no pixels.
  var bmp = new DataView(new ArrayBuffer(54));
  bmp.setUint16(0, 0x4d42, true); bmp.setUint32(2, 54, true); bmp.setUint32(10, 54, true);
  bmp.setUint32(14, 40, true); bmp.setInt32(18, 10000, true); bmp.setInt32(22, 10000, true);
  bmp.setUint16(26, 1, true); bmp.setUint16(28, 24, true);
  await call('image.from_bytes:huge-bmp', 'image.from_bytes', {bytes: btoa(String.fromCharCode.apply(null, new Uint8Array(bmp.buffer)))});
  await call('menu.new', 'menu.new', {kind: 'menu'});
  var menu = ok('menu.new').rid;
  await call('menu.new:item', 'menu.new', {kind: 'item', options: {id: 'a', text: 'A', accelerator: 'Ctrl+A'}});
  var item = ok('menu.new:item').rid;
  await call('menu.new:check', 'menu.new', {kind: 'check', options: {text: 'C', checked: true}});
  var check = ok('menu.new:check').rid;
  await call('menu.new:icon', 'menu.new', {kind: 'icon', options: {text: 'I', icon: img}});
  var icon = ok('menu.new:icon').rid;
  await call('menu.new:submenu', 'menu.new', {kind: 'submenu', options: {text: 'S', items: [check]}});
  var sub = ok('menu.new:submenu').rid;
  await call('menu.new:separator', 'menu.new', {kind: 'predefined', options: {item: 'separator'}});
  await call('menu.new:services', 'menu.new', {kind: 'predefined', options: {item: 'services'}});
  await call('menu.new:badkey', 'menu.new', {kind: 'item', options: {text: 'x', accelerator: 'Ctrl+Nope+'}});
  await call('menu.new:cycle', 'menu.new', {kind: 'submenu', options: {text: 'x', items: [menu]}});
  await call('tray.new', 'tray.new', {options: {id: 'sweep', icon: img, menu: menu, tooltip: 't'}});
  var tray = ok('tray.new').rid;
  var calls = [
    ['app.name', {}], ['app.version', {}], ['app.identifier', {}], ['app.bundle_type', {}],
    ['app.platform_version', {}], ['app.supports_multiple_windows', {}],
    ['app.listen', {event: 'app:theme-changed'}], ['event.listen', {event: 'sweep'}],
    ['event.emit', {event: 'sweep', payload: {x: 1}}], ['event.emit_to', {target: 'main', event: 'sweep'}],
    ['image.rgba', {rid: img}], ['image.size', {rid: img}],
    ['menu.append', {rid: menu, items: [item, sub]}], ['menu.prepend', {rid: menu, items: [icon]}],
    ['menu.insert', {rid: menu, items: [ok('menu.new:separator').rid], position: 1}],
    ['menu.items', {rid: menu}], ['menu.get', {rid: menu, id: 'a'}], ['menu.remove', {rid: menu, item: icon}],
    ['menu.remove_at', {rid: menu, position: 0}], ['menu.text', {rid: item}], ['menu.set_text', {rid: item, text: 'B'}],
    ['menu.is_enabled', {rid: item}], ['menu.set_enabled', {rid: item, enabled: false}],
    ['menu.set_accelerator', {rid: item, accelerator: 'Shift+F5'}], ['menu.is_checked', {rid: check}],
    ['menu.set_checked', {rid: check, checked: false}], ['menu.set_icon', {rid: icon, icon: img}],
    ['menu.set_as_window_menu', {rid: menu}], ['menu.set_as_app_menu', {rid: menu}],
    ['menu.popup', {rid: menu, at: {x: 5, y: 5}}], ['menu.create_default', {}],
    ['menu.set_as_windows_menu_for_nsapp', {rid: sub}], ['menu.set_as_help_menu_for_nsapp', {rid: sub}],
    ['path.resolve_directory', {directory: 'app_data', path: 'x'}], ['path.resolve', {paths: ['/a', 'b', '../c']}],
    ['path.normalize', {path: '/a//b/./c/..'}], ['path.join', {paths: ['a', '', 'b/']}],
    ['path.dirname', {path: '/a/b/'}], ['path.extname', {path: 'a.tar.gz'}],
    ['path.basename', {path: '/a/b.txt', ext: '.txt'}], ['path.is_absolute', {path: 'a'}],
    ['tray.get_by_id', {id: 'sweep'}], ['tray.set_icon', {rid: tray, icon: img}], ['tray.set_menu', {rid: tray}],
    ['tray.set_tooltip', {rid: tray, tooltip: 'u'}], ['tray.set_title', {rid: tray, title: 'T'}],
    ['tray.set_visible', {rid: tray, visible: false}], ['tray.set_temp_dir_path', {rid: tray, path: '/tmp'}],
    ['tray.set_icon_as_template', {rid: tray, as_template: true}],
    ['tray.set_icon_with_as_template', {rid: tray, icon: img, as_template: true}],
    ['tray.set_show_menu_on_left_click', {rid: tray, on_left: false}],
    ['webview.list', {}], ['webview.position', {}], ['webview.size', {}], ['webview.toggle_devtools', {}],
    ['window.list', {}], ['window.current', {}], ['window.scale_factor', {}], ['window.inner_position', {}],
    ['window.outer_position', {}], ['window.inner_size', {}], ['window.outer_size', {}],
    ['window.is_fullscreen', {}], ['window.is_minimized', {}], ['window.is_maximized', {}],
    ['window.is_focused', {}], ['window.is_decorated', {}], ['window.is_resizable', {}],
    ['window.is_maximizable', {}], ['window.is_minimizable', {}], ['window.is_closable', {}],
    ['window.is_visible', {label: 'main'}], ['window.is_enabled', {}], ['window.is_always_on_top', {}],
    ['window.is_visible_on_all_workspaces', {}], ['window.title', {}], ['window.theme', {}],
    ['window.current_monitor', {}], ['window.primary_monitor', {}], ['window.monitor_from_point', {x: 1, y: 1}],
    ['window.available_monitors', {}], ['window.cursor_position', {}], ['window.toggle_maximize', {}],
    ['launcher.open_url', {url: 'https://example.com/'}], ['app.set_badge', {count: 3}],
    ['tray.remove_by_id', {id: 'sweep'}], ['resources.close', {rid: icon}],
  ];
  for (var i = 0; i < calls.length; i++) await call(calls[i][0], calls[i][0], calls[i][1]);
  await call('app.unlisten', 'app.unlisten', {event: 'app:theme-changed', id: ok('app.listen')});
  await call('event.unlisten', 'event.unlisten', {event: 'sweep', id: ok('event.listen')});
  // Resources of the wrong kind, or gone.
  await call('wrong:image.size', 'image.size', {rid: menu});
  await call('wrong:menu.set_checked', 'menu.set_checked', {rid: item, checked: true});
  await call('wrong:tray.set_menu', 'tray.set_menu', {rid: tray, menu: img});
  await call('wrong:menu.append', 'menu.append', {rid: item, items: [check]});
  await call('wrong:closed', 'menu.text', {rid: icon});
  await call('wrong:window', 'window.title', {label: 'nope'});
  await call('wrong:directory', 'path.resolve_directory', {directory: 'nope'});
  await call('wrong:event', 'event.emit', {event: 'bad name!'});
  await call('wrong:badge', 'app.set_badge', {count: -1});
  finish('sweep');
})();
</script>)HTML";

// A page fills its share of the process, kind by kind, and hears why the
// next one is refused; what it closes makes room again.
const char* LIMITS = R"HTML(<script>
var I = S.core.invoke;
(async function () {
  // A 16-megapixel PNG that is a few kilobytes of base64: the pixels are
  // made when the host decodes it.
  var canvas = document.createElement('canvas');
  canvas.width = canvas.height = 4096;
  var blob = await new Promise(function (r) { canvas.toBlob(r, 'image/png'); });
  var bytes = new Uint8Array(await blob.arrayBuffer()), text = '';
  for (var i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
  var png = btoa(text), pixel = btoa('\x00\x00\x00\x00'), images = [];
  for (var i = 0; i < 4; i++) images.push(await I('image.from_bytes', {bytes: png}));
  await check('fifthBigImage', function () { return I('image.from_bytes', {bytes: png}); });
  await check('onePixelMore', function () { return I('image.new', {rgba: pixel, width: 1, height: 1}); });
  await I('resources.close', {rid: images[0]});
  await check('afterClose', function () { return I('image.new', {rgba: pixel, width: 1, height: 1}); });
  // Text: menus, tray icons and listeners draw on one share of 16 MiB.
  var half = 'x'.repeat(8 << 20);
  var long = (await I('menu.new', {kind: 'item', options: {text: half}})).rid;
  var tray = (await I('tray.new', {options: {id: 'text', tooltip: half.slice(1 << 20)}})).rid;
  await check('tooltipOverText', function () { return I('tray.set_tooltip', {rid: tray, tooltip: half}); });
  await check('listenOverText', function () { return I('event.listen', {event: 'e', target: half}); });
  await check('setTextWithin', function () { return I('menu.set_text', {rid: long, text: 'y'.repeat(8 << 20)}); });
  await check('setTextOver', function () { return I('menu.set_text', {rid: long, text: half + half}); });
  await Promise.all([long, tray].map(function (rid) { return I('resources.close', {rid: rid}); }));
  // Closed, they leave the whole share free again.
  await check('afterText', function () { return I('menu.new', {kind: 'item', options: {text: 'z'.repeat((16 << 20) - 64)}}); });
  await I('resources.close', {rid: out.afterText.ok && out.afterText.ok.rid});
  // One item placed again and again: each placement shows.
  var item = (await I('menu.new', {kind: 'item', options: {text: 'x'}})).rid;
  var sub = (await I('menu.new', {kind: 'submenu', options: {text: 's'}})).rid;
  await I('menu.append', {rid: sub, items: new Array(100).fill(item)});
  var top = (await I('menu.new', {kind: 'menu'})).rid;
  await check('showsTooMuch', function () { return I('menu.append', {rid: top, items: new Array(50).fill(sub)}); });
  await check('showsEnough', function () { return I('menu.append', {rid: top, items: new Array(40).fill(sub)}); });
  await check('growsTooMuch', function () { return I('menu.append', {rid: sub, items: new Array(2).fill(item)}); });
  await Promise.all([item, sub, top].map(function (rid) { return I('resources.close', {rid: rid}); }));
  for (var i = 0; i < 256; i++) await I('menu.new', i % 2 ? {kind: 'menu'} : {kind: 'submenu', options: {text: 'm'}});
  await check('menu257', function () { return I('menu.new', {kind: 'menu'}); });
  for (var i = 0; i < 4096; i++) await I('menu.new', {kind: 'item', options: {text: 'i'}});
  await check('item4097', function () { return I('menu.new', {kind: 'check', options: {text: 'c'}}); });
  for (var i = 0; i < 16; i++) await I('tray.new', {options: {id: 'limit-' + i}});
  await check('tray17', function () { return I('tray.new', {options: {id: 'limit-16'}}); });
})().catch(function (e) { out.thrown = String(e && e.message || e); }).then(function () { finish('limits'); });
</script>)HTML";

// Hears the desktop's theme change once it listens.
const char* THEME = R"HTML(<script>
S.app.listen('app:theme-changed', function (e) { out.theme = e.payload; finish('theme'); })
  .then(function () { finish('listening'); });
</script>)HTML";

// The configuration shared by the tests; api alone varies and decides whether pages get
// window.__SHELL__. The name, version and identifier set here are the values that calls.html reads
// back, so the expectations in the tests must change with them.
shell::Config test_config(bool api) {
  // Built on the first call and kept for the rest of the process, so later applications are
  // configured from the same pages. A page that a test opens or navigates to must have its path in
  // this table.
  static const TestPages pages{
      {"/calls.html", page(CALLS)}, {"/frame.html", page(FRAME)}, {"/make.html", page(MAKE)},
      {"/after.html", page(AFTER)}, {"/sweep.html", page(SWEEP)}, {"/limits.html", page(LIMITS)},
      {"/theme.html", page(THEME)}, {"/blank.html", page("")},    {"/blank2.html", page("")},
  };
  shell::Config c;
  c.package.product_name = "BridgeTest";
  // The result is unwrapped without a check because the literal is a well-formed version.
  c.package.version = shell::SemVer::parse("2.3.4").value();
  c.identifier = "org.example.bridgetest";
  c.global_page_api = api;
  // The rule is tied to the window label main. A window with another label shows the same page and
  // still has the API object, but its calls are refused, as AnotherWindowLabelGetsNothing checks.
  // The permissions are given as a range over the whole of PAGE_PERMISSIONS, so a change to that
  // list changes what the pages may do here.
  auto rule = shell::AccessRule::resolve(
      {"main", true, "https://quillon.test/*", {quillon::PAGE_PERMISSIONS.begin(), quillon::PAGE_PERMISSIONS.end()}});
  // ADD_FAILURE marks the test as failed and lets the function go on, since the ASSERT macros
  // return void and cannot be used in a function that returns a Config. The configuration returned
  // here has neither access rules nor pages.
  if (!rule) {
    ADD_FAILURE() << "the test's access rule: " << rule.error().message;
    return c;
  }
  // Moving the result first lets value() hand over the rule itself instead of a copy.
  c.access = std::move(rule).value();
  c.pages = pages.store();
  return c;
}

// Gives the tests their two steps: open_page builds the application and its window, and report
// then waits for a page and fetches what it recorded. Tests that need more than a report call
// evaluate on the page or use app() on the host side.
class Bridge : public web_view_test::WebViewTest {
 protected:
  // An application whose one window, labelled `label`, shows `url`.
  ::testing::AssertionResult open_page(const std::string& label, const std::string& url, bool api = true) {
    shell::Builder builder;
    // A failed start is returned as it is, so the ASSERT_TRUE around open_page prints the reason
    // and no window is attempted.
    if (auto started = start(builder, test_config(api)); !started) return started;
    shell::WindowSpec spec;
    spec.label = label;
    spec.title = "Bridge test";
    // The first test compares this size with what the page reads through innerSize and with what
    // the host reports, so 640 by 480 must stay in step with it.
    spec.width = 640;
    spec.height = 480;
    spec.url = url;
    spec.room_for_menu_bar = api;
    return open_window(std::move(spec));
  }

  // The report `key` of the page at `url` in the window, once that page
  // has loaded and settled it; null if it never does.
  json report(const std::string& label, const std::string& url, const std::string& key,
              web_view_test::Duration bound = web_view_test::WAIT) {
    // A default json is null and stays null when the load or the evaluation fails. Tests therefore
    // assert is_object() before they index the report: operator[] on a const json does not add a
    // missing key and needs an object to look in.
    json r;
    // The same bound is passed to the wait for the load and again to the evaluation, so it limits
    // each step and not their sum.
    const auto loaded = wait_for_load(url, bound);
    EXPECT_TRUE(loaded) << "so no report \"" << key << "\"";
    if (loaded) {
      // It does not matter whether the page finishes before or after this runs: report and finish
      // both go through entry(key), and whichever comes first creates the promise that the other
      // one uses. The key is pasted between single quotes, so it must not contain a quote itself.
      EXPECT_TRUE(evaluate(label, "return await report('" + key + "');", r, bound));
    }
    return r;
  }
};

// Gives the message that check() stored under err. An entry that succeeded holds ok instead and
// yields "(no error)", so a comparison fails with readable text. The name must be present in the
// report, because the lookup is on a const json.
std::string error_of(const json& r, const char* name) { return r[name].value("err", std::string("(no error)")); }

// One load of calls.html produces two reports: main from the page itself and frame from its
// iframe. Both are kept on the top page, so both are fetched through the same window and URL.
TEST_F(Bridge, LocalPagesOfTheMainWindowReadButCannotChange) {
  ASSERT_TRUE(open_page("main", "app://localhost/calls.html"));
  const json r = report("main", "app://localhost/calls.html", "main");
  ASSERT_TRUE(r.is_object()) << r;
  // The page records !!S, so this is a plain boolean that says whether the API object was there.
  EXPECT_EQ(r["api"], true);
  EXPECT_EQ(r["name"]["ok"], "BridgeTest");
  EXPECT_EQ(r["version"]["ok"], "2.3.4");
  EXPECT_EQ(r["identifier"]["ok"], "org.example.bridgetest");
  EXPECT_EQ(r["title"]["ok"], "Bridge test");
  EXPECT_EQ(r["size"]["ok"]["width"], 640);
  EXPECT_EQ(r["size"]["ok"]["height"], 480);
  EXPECT_EQ(r["label"]["ok"], "main");
  // The page joins a, .., b and c.txt; the .. cancels the a, which shows that join normalizes as
  // well as concatenates.
  EXPECT_EQ(r["join"]["ok"], "b/c.txt");
  // Refused, each naming what was refused.
  EXPECT_EQ(error_of(r, "setSize"), "\"window.set_size\" is not allowed for this page");
  // The texts are compared in full, because the operation's name in the message is what tells a
  // page's author which permission is missing.
  EXPECT_EQ(error_of(r, "hide"), "\"window.hide\" is not allowed for this page");
  EXPECT_EQ(error_of(r, "close"), "\"window.close\" is not allowed for this page");
  EXPECT_EQ(error_of(r, "openPath"), "\"launcher.open_path\" is not allowed for this page");
  // Granted but with no URL scope: refused whatever the URL.
  EXPECT_NE(error_of(r, "openUrl").find("launcher.open_url"), std::string::npos) << r.dump();
  // An operation that does not exist gets its own message, different from the one for an operation
  // that exists but is not granted.
  EXPECT_EQ(error_of(r, "unknown"), "unknown operation \"window.no_such_thing\"");
  // path.join is granted, as the join entry above shows, so this refusal comes from the arguments:
  // the page passes the string 'a' where an array is due.
  EXPECT_EQ(error_of(r, "badArgs"), "\"path.join\": argument \"paths\" must be an array");
  // app.name works without arguments in the same report. An extra argument is refused by name and
  // not ignored.
  EXPECT_EQ(error_of(r, "extraArgs"), "\"app.name\": unexpected argument \"sneaky\"");

  // The refused changes left the window as it was.
  auto w = app().window("main");
  // Fatal, because the next line goes through w.
  ASSERT_TRUE(w);
  // The page asked for 100 by 100 logical pixels, so an unchanged 640 by 480 shows that the
  // refusal came before any effect and was not just an error reported afterwards.
  EXPECT_EQ(w->inner_size(), (shell::Size{640, 480}));
  // The application has a single window, so one shown window means that neither hide nor close
  // took effect.
  EXPECT_TRUE(toolkit_probe::any_window_shown());

  const json f = report("main", "app://localhost/calls.html", "frame");
  ASSERT_TRUE(f.is_object()) << f;
  // The frame records typeof, which gives the string "undefined" and not a null.
  EXPECT_EQ(f["api"], "undefined");
  // The frame raises its own relay event first and then calls app.name through the parent. It
  // reads answered only once that later call has settled, so false means that no reply came and
  // not that the test looked too early.
  EXPECT_EQ(f["answered"], false);
}

// Loads the same page as the test before but under the label other, which the access rule does not
// name. The API object is still there, since it depends on the configuration and not on the label;
// what changes is that operations allowed in main are refused.
TEST_F(Bridge, AnotherWindowLabelGetsNothing) {
  ASSERT_TRUE(open_page("other", "app://localhost/calls.html"));
  const json r = report("other", "app://localhost/calls.html", "main");
  ASSERT_TRUE(r.is_object()) << r;
  EXPECT_EQ(r["api"], true);
  EXPECT_EQ(error_of(r, "name"), "\"app.name\" is not allowed for this page");
  EXPECT_EQ(error_of(r, "title"), "\"window.title\" is not allowed for this page");
}

// Without the API, S is undefined. calls.html guards for that: it skips its checks and still
// settles the report, which then carries api alone. Dropping those guards would leave the promise
// pending and turn this test into a timeout.
TEST_F(Bridge, NoPageApiWhenTheConfigurationTurnsItOff) {
  ASSERT_TRUE(open_page("main", "app://localhost/calls.html", false));
  const json r = report("main", "app://localhost/calls.html", "main");
  EXPECT_EQ(r["api"], false) << r;
}

// The test opens make.html but waits for after.html, because the first page navigates there by
// itself once its image, its listener and the ping have worked. A failure in any of those steps
// shows up here as a load that never comes.
TEST_F(Bridge, WhatAPageMakesGoesAwayWithItsDocument) {
  ASSERT_TRUE(open_page("main", "app://localhost/make.html"));
  const json r = report("main", "app://localhost/after.html", "after");
  ASSERT_TRUE(r.is_object()) << r;
  // The image was made from 2 * 3 * 4 = 24 bytes, four for each pixel of a picture 2 wide and 3
  // high. This shows that the rid was valid in the document that made it, without which the
  // refusal below would prove nothing.
  EXPECT_EQ(r["first"]["size"], json({{"width", 2}, {"height", 3}}));
  EXPECT_EQ(r["first"]["heard"], json({{"n", 1}}));
  // The rid of a document that has gone gets the same message as a rid of the wrong kind, as the
  // sweep test shows for a menu's rid.
  EXPECT_EQ(error_of(r, "oldImage"), "\"image.size\": rid is not an image of this page");
}

// Checks the rule for an icon that belongs to the host: a page's changes to it are laid over the
// icon's own values and are undone property by property, first when one handle closes and then
// when the document goes.
TEST_F(Bridge, APageChangesAnIconItDidNotPutUpOnlyWhileItsHandlesLast) {
  ASSERT_TRUE(open_page("main", "app://localhost/blank.html"));
  ASSERT_TRUE(wait_for_load("app://localhost/blank.html"));
  // The host's own icon, as an application puts one up.
  auto item = shell::MenuItem::create(app(), "show", "Show", true);
  ASSERT_TRUE(item);
  // The list is built from a copy of the item handle, so item itself stays usable afterwards.
  auto own_menu = shell::Menu::create(app(), std::vector<shell::MenuItem>{*item});
  ASSERT_TRUE(own_menu);
  // These are the icon's own values, which must come back later. The spec sets no title, so for
  // that property the own value is the absence of one.
  shell::TrayIconSpec spec;
  spec.id = "host";
  spec.tooltip = "Own";
  spec.menu = *own_menu;
  spec.menu_on_left_click = false;
  auto icon = shell::TrayIcon::create(app(), std::move(spec));
  ASSERT_TRUE(icon);
  // Compares the state behind the two handles, since menu() hands out a handle and equal states
  // mean the very same menu. The menu may be absent, so that is tested first.
  const auto shows_own_menu = [&] { return icon->menu() && icon->menu()->state() == own_menu->state(); };

  // Two handles of one page change it; the one that changed a property
  // last puts back the icon's own value when it goes, whatever the other
  // changed before.
  json r;
  // Handle a ends up as the last to change the menu and the title, handle b the tooltip, the
  // visibility and the left-click setting. Closing b must therefore undo its three and leave a's
  // two. The handles are put on window, so a stays open after the script returns and until the
  // document goes.
  ASSERT_TRUE(evaluate("main", R"JS(
    window.a = await S.tray.TrayIcon.getById('host');
    window.b = await S.tray.TrayIcon.getById('host');
    var menu = await S.menu.Menu.new({items: [await S.menu.MenuItem.new({text: 'Page'})]});
    await a.setTooltip('A'); await b.setTooltip('B'); await a.setMenu(menu);
    await b.setVisible(false); await b.setShowMenuOnLeftClick(true); await a.setTitle('T');
    await b.close();
    return 'changed';)JS",
                       r));
  ASSERT_EQ(r, "changed");
  // The tooltip went from Own to A to B. With b closed it returns to Own and not to A, because a
  // was no longer the one that had changed it last.
  EXPECT_EQ(icon->tooltip(), "Own");
  EXPECT_TRUE(icon->visible());
  // The host created the icon with false and b had set true.
  EXPECT_FALSE(icon->menu_on_left_click());
  // What the handle still open changed stays while it lasts.
  EXPECT_EQ(icon->title(), "T");
  EXPECT_FALSE(shows_own_menu());

  // The page cannot take the icon down.
  ASSERT_TRUE(evaluate("main", R"JS(
    try { await S.tray.TrayIcon.removeById('host'); return 'removed'; } catch (e) { return e.message; })JS",
                       r));
  EXPECT_EQ(r, "\"tray.remove_by_id\": the tray icon \"host\" is not this page's");
  // The refusal is also checked from the host's side: the icon can still be found by its id.
  EXPECT_TRUE(shell::TrayIcon::find(app(), "host"));

  // The document goes, and the rest comes back with it.
  app().window("main")->load("app://localhost/blank2.html");
  // The new document has to be loaded before the restored values are read, as it is the end of the
  // old one that releases handle a.
  ASSERT_TRUE(wait_for_load("app://localhost/blank2.html"));
  // Polled instead of checked once, so the test does not depend on the restoration being complete
  // at the moment the load is reported.
  EXPECT_TRUE(wait_until("the icon's own menu back", shows_own_menu));
  // The title goes back to none and not to an empty string.
  EXPECT_EQ(icon->title(), std::nullopt);
  EXPECT_EQ(icon->tooltip(), "Own");
  // The host may remove the icon that the page could not. This also keeps the id from staying
  // taken after the test.
  EXPECT_TRUE(shell::TrayIcon::remove(app(), "host"));
}

// The page does the whole sequence by itself and sends one report at the end. The order matters:
// each stage closes what it made before the next one, except the last loops, which fill their
// kinds right up to the limit.
TEST_F(Bridge, APageLivesWithinItsShareOfPixelsMenusAndTrayIcons) {
  ASSERT_TRUE(open_page("main", "app://localhost/limits.html"));
  // Some four thousand calls one after another: slow under the sanitizers.
  const json r = report("main", "app://localhost/limits.html", "limits", std::chrono::seconds(120));
  ASSERT_TRUE(r.is_object()) << r;
  // Each image has 4096 * 4096 = 16,777,216 pixels, so four of them make 67,108,864, which is
  // exactly the 64 megapixels allowed. The fifth is refused although its compressed bytes are
  // small, because it is the decoded pixels that count.
  EXPECT_EQ(error_of(r, "fifthBigImage"),
            "\"image.from_bytes\": the page's images would hold more than 64 megapixels; close some first");
  // With the share exactly full, a single pixel is too many; this pins the limit to the pixel and
  // covers image.new as well as decoding.
  EXPECT_EQ(error_of(r, "onePixelMore"),
            "\"image.new\": the page's images would hold more than 64 megapixels; close some first");
  // Closing one big image gives back 16 megapixels at once, so the call that was just refused now
  // succeeds.
  EXPECT_TRUE(r["afterClose"]["ok"].is_number()) << r["afterClose"].dump();
  const std::string over_text =
      "the page's menus, tray icons and listeners would hold more than 16 MiB of text; close some first";
  // The item holds 8 MiB of text and the tooltip 7 MiB. Raising the tooltip to 8 MiB would bring
  // these two to the full 16 MiB before anything else is counted.
  EXPECT_EQ(error_of(r, "tooltipOverText"), "\"tray.set_tooltip\": " + over_text);
  // The target string of a listener draws on the same share: 8 + 7 + 8 = 23 MiB.
  EXPECT_EQ(error_of(r, "listenOverText"), "\"event.listen\": " + over_text);
  // Replacing 8 MiB by another 8 MiB must count the old text out first. Adding the new text on top
  // of the old would give 8 + 7 + 8 = 23 MiB and a wrong refusal.
  EXPECT_TRUE(r["setTextWithin"].contains("ok")) << r["setTextWithin"].dump();
  // Here the replacement alone is 16 MiB, and the 7 MiB tooltip is still held.
  EXPECT_EQ(error_of(r, "setTextOver"), "\"menu.set_text\": " + over_text);
  // The new text is 64 characters short of 16 MiB, so it fits only if closing the item and the
  // tray icon returned practically all of their share.
  EXPECT_TRUE(r["afterText"].contains("ok")) << r["afterText"].dump().substr(0, 200);
  // The submenu holds 100 items, so each placement shows 101 entries, itself included. Fifty
  // placements would show 50 * 101 = 5050 and are refused, while forty show 4040 and fit.
  EXPECT_EQ(error_of(r, "showsTooMuch"), "\"menu.append\": a menu may show at most 4096 entries");
  EXPECT_TRUE(r["showsEnough"].contains("ok")) << r["showsEnough"].dump();  // 40 * 101 entries
  // The check also looks upwards: the submenu is already placed forty times, so two more items in
  // it make 40 * 103 = 4120 entries in the menu above. Looking at the submenu alone, with its 102
  // items, would let this through.
  EXPECT_EQ(error_of(r, "growsTooMuch"), "\"menu.append\": a menu may show at most 4096 entries");
  // The loop alternates between menus and submenus, so the limit holds for the two kinds together.
  EXPECT_EQ(error_of(r, "menu257"), "\"menu.new\": a page may have at most 256 menus at a time");
  // The 4096 are plain items and the one refused is a check item, which shows that the item kinds
  // share one count.
  EXPECT_EQ(error_of(r, "item4097"), "\"menu.new\": a page may have at most 4096 menu items at a time");
  // The ids limit-0 to limit-15 fill the share. The seventeenth has an id of its own, so the
  // refusal is about the number and not about a duplicate.
  EXPECT_EQ(error_of(r, "tray17"), "\"tray.new\": a page may have at most 16 tray icons at a time");
}

// The desktop's events reach the application of the moment, not only the
// first one a process had.
TEST_F(Bridge, TheDesktopsThemeReachesAListeningPageOfEachApplicationInTurn) {
  const std::string url = "app://localhost/theme.html";
  // The second round repeats everything with a new application in the same process, which is where
  // a link to the toolkit made once for the first application would show.
  for (const int round : {1, 2}) {
    ASSERT_TRUE(open_page("main", url));
    // The page settles this report when its listen call has been answered. Changing the theme
    // before that could lose the event, and the report theme would never settle.
    ASSERT_TRUE(report("main", url, "listening").is_object());
    // The toolkit is up once an application is built. Turned over, then back.
    const bool dark = !toolkit_probe::prefers_dark_theme();
    toolkit_probe::set_prefers_dark_theme(dark);
    // The expected word follows from the setting found at the start of the round. Starting from
    // light, the first round expects dark and the second expects light, which also leaves the
    // setting as it was found.
    EXPECT_EQ(report("main", url, "theme")["theme"], dark ? "dark" : "light") << "round " << round;
    // Ends this round's application, so that open_page can build the next one.
    ASSERT_TRUE(let_go());
  }
}

// Every granted operation answers, on the real backend: with its value, or
// with the error that says why it cannot do anything here.
TEST_F(Bridge, EveryGrantedOperationAnswersOnThisBackend) {
  // A real image file, and a FIFO that must not stall the reader; named by
  // this process, which may run beside another copy of itself.
  const std::string base = testing::TempDir() + "/bridge-" + std::to_string(getpid());
  // The page separates the two paths at a | character, so neither may contain one.
  const std::string png = base + ".png", fifo = base + ".fifo";
  static const unsigned char PNG[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
      0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0xfc, 0xcf, 0xc0, 0x50, 0x0f, 0x00, 0x04, 0x85, 0x01, 0x80,
      0x84, 0xa9, 0x8c, 0x21, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  FILE* f = std::fopen(png.c_str(), "wb");
  ASSERT_TRUE(f) << png;
  std::fwrite(PNG, 1, sizeof PNG, f);
  // Closing flushes the bytes to disk, and it must happen before the page is opened, since the
  // page reads the file by its path.
  std::fclose(f);
  // mkfifo fails when the path already exists, for instance after an interrupted run whose process
  // id has come round again. Nothing to remove is the usual case, so the result is not looked at.
  unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;

  // The paths reach the page in the URL's fragment, which it reads from location.hash. The report
  // below is awaited under the URL without the fragment.
  ASSERT_TRUE(open_page("main", "app://localhost/sweep.html#" + png + "|" + fifo));
  const json r = report("main", "app://localhost/sweep.html", "sweep");
  // The files can go once the report is in, as the page has finished its calls by then. Removing
  // them before the next assertion cleans up even if that one fails.
  unlink(png.c_str());
  unlink(fifo.c_str());
  ASSERT_TRUE(r.is_object()) << r;
  // Operations that are granted but cannot do their work here, each with a part of the message
  // that it must give. An operation not listed must succeed, so supporting one of these means
  // taking its entry out.
  const std::map<std::string, std::string> expected_errors = {
      {"launcher.open_url", "outside every scope"},
      {"menu.set_as_windows_menu_for_nsapp", "is not supported on this platform"},
      {"menu.set_as_help_menu_for_nsapp", "is not supported on this platform"},
      {"tray.set_icon_as_template", "is not supported on this platform"},
      {"tray.set_temp_dir_path", "is not supported on this platform"},
      {"webview.toggle_devtools", "developer tools are not enabled"},
  };
  int granted = 0;
  // Walks the shell's own table and not a list kept by the test, so an operation newly added to
  // the default set fails here until the sweep page calls it.
  for (const auto& op : shell::operations()) {
    // The two named operations are kept whatever their in_default flag says, because the sweep
    // calls them too.
    if (!op.in_default && op.name != "launcher.open_url" && op.name != "app.set_badge") continue;
    ++granted;
    // The copy serves as the key for both lookups and gives error_of a C string.
    const std::string name(op.name);
    // Fatal, because the lines below index the const report by this name.
    ASSERT_TRUE(r.contains(name)) << name << " was not called";
    if (auto e = expected_errors.find(name); e != expected_errors.end()) {
      EXPECT_NE(error_of(r, name.c_str()).find(e->second), std::string::npos) << name << ": " << r[name].dump();
    } else {
      EXPECT_TRUE(r[name].contains("ok")) << name << ": " << r[name].dump();
    }
  }
  // Pins the size of the set, so a change in what is granted has to be acknowledged here. It also
  // keeps the loop from passing without having checked anything.
  EXPECT_EQ(granted, 94);
  // The page passes -1, next to the accepted count of 3 in the sweep.
  EXPECT_NE(error_of(r, "wrong:badge").find("counts from 0"), std::string::npos) << r["wrong:badge"].dump();

  // A few values that show the operations did their work.
  EXPECT_EQ(r["image.size"]["ok"], json({{"width", 1}, {"height", 1}}));
  // The same four bytes that image.new was given, ff 00 00 ff, in base64: the pixel comes back
  // unchanged.
  EXPECT_EQ(r["image.rgba"]["ok"], "/wAA/w==");
  // Append gives item, submenu; prepend puts the icon in front; insert at position 1 places the
  // separator behind it.
  EXPECT_EQ(r["menu.items"]["ok"].size(), 4u);                 // icon, separator, item, submenu
  // Positions count from 0, so with the icon gone the separator is at the front and is the one
  // removed.
  EXPECT_EQ(r["menu.remove_at"]["ok"]["kind"], "predefined");  // the icon went before
  EXPECT_EQ(r["menu.get"]["ok"]["kind"], "item");
  // /a, b and ../c combine to /a/b/../c, where the .. takes the b away.
  EXPECT_EQ(r["path.resolve"]["ok"], "/a/c");
  // The doubled slash and the dot vanish, and c is cancelled by the .. after it.
  EXPECT_EQ(r["path.normalize"]["ok"], "/a/b");
  // The empty part adds no separator of its own, and the slash at the end of the last part is
  // kept.
  EXPECT_EQ(r["path.join"]["ok"], "a/b/");
  // The slash at the end is ignored, so the parent of /a/b/ is /a and not /a/b.
  EXPECT_EQ(r["path.dirname"]["ok"], "/a");
  // The extension is what follows the last dot, with the dot itself.
  EXPECT_EQ(r["path.extname"]["ok"], ".gz");
  EXPECT_EQ(r["path.basename"]["ok"], "b");
  EXPECT_EQ(r["path.is_absolute"]["ok"], false);
  // The directory in front depends on the user's environment, so only the tail is compared: the
  // application's identifier and the path that was asked for.
  EXPECT_NE(r["path.resolve_directory"]["ok"].get<std::string>().find("/org.example.bridgetest/x"), std::string::npos);
  // The call passed no label; the operation fell back to the window that the page is in.
  EXPECT_EQ(r["window.current"]["ok"], "main");
  EXPECT_EQ(r["webview.list"]["ok"], json::parse(R"([{"label":"main","window":"main"}])"));
  // The answer is a bare number, unlike tray.new, whose rid sits inside an object. The sweep makes
  // this call before it removes the icon.
  EXPECT_TRUE(r["tray.get_by_id"]["ok"].is_number());

  // Image sources that are not images, or not files, fail cleanly and at once.
  EXPECT_EQ(r["image.from_bytes"]["ok"].is_number(), true) << r["image.from_bytes"].dump();
  EXPECT_EQ(r["image.from_path"]["ok"].is_number(), true) << r["image.from_path"].dump();
  // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
  // here. The answer must therefore come from the kind of file and not from an attempt to read it.
  EXPECT_NE(error_of(r, "image.from_path:fifo").find("not a regular file"), std::string::npos);
  EXPECT_NE(error_of(r, "image.from_path:missing").find("cannot open"), std::string::npos);
  EXPECT_TRUE(r["image.from_bytes:junk"].contains("err"));
  EXPECT_EQ(r["image.size:gif"]["ok"], json({{"width", 2}, {"height", 1}})) << r["image.from_bytes:gif"].dump();
  // 10000 * 10000 is 100 million pixels, above the 67,108,864 allowed. The file is 54 bytes of
  // header with no pixels, so the dimensions in the message can only come from what the header
  // declares.
  EXPECT_EQ(error_of(r, "image.from_bytes:huge-bmp"),
            "\"image.from_bytes\": an image of 10000x10000 pixels is larger than 64 megapixels");

  EXPECT_NE(error_of(r, "menu.new:services").find("not supported on this platform"), std::string::npos);
  EXPECT_NE(error_of(r, "menu.new:badkey").find("invalid accelerator"), std::string::npos);
  // The page offers a top-level menu as an entry of a submenu. It is refused for its kind, before
  // any loop between the two could arise.
  EXPECT_NE(error_of(r, "menu.new:cycle").find("cannot hold"), std::string::npos);
  EXPECT_EQ(error_of(r, "wrong:image.size"), "\"image.size\": rid is not an image of this page");
  // The rid is a menu item of this page, but a plain one; being checked belongs to another kind of
  // item.
  EXPECT_EQ(error_of(r, "wrong:menu.set_checked"), "\"menu.set_checked\": an item has no such property");
  EXPECT_NE(error_of(r, "wrong:tray.set_menu").find("menu"), std::string::npos);
  // A plain item is no container, so append refuses it before the entries matter.
  EXPECT_EQ(error_of(r, "wrong:menu.append"), "\"menu.append\": rid is not a menu or submenu");
  // The sweep closed the icon item through resources.close as the last of its listed calls, so a
  // rid that worked earlier in the same document is refused from then on.
  EXPECT_EQ(error_of(r, "wrong:closed"), "\"menu.text\": rid is not a menu item of this page");
  EXPECT_EQ(error_of(r, "wrong:window"), "\"window.title\": no window labelled \"nope\"");
  EXPECT_NE(error_of(r, "wrong:directory").find("unknown directory"), std::string::npos);
  EXPECT_NE(error_of(r, "wrong:event").find("invalid event name"), std::string::npos);
}

}  // namespace
