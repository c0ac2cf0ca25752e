#include "web/layout/DefaultStyleSheet.h"

namespace ui::web {

// Scripts, plug-ins and frames are never run or loaded, so their elements take
// no room; "noscript" content shows, as it does wherever scripts are off.
// Monospace text is drawn at 13 of the page's 16 pixels, as browsers' default
// monospace size is. litehtml reads neither "larger"/"smaller" nor "sub"/"super"
// alignment: big and small scale by the step browsers take, and sub and sup
// move off the baseline by relative position (which keeps the line's height). Presentational attributes (table border, cellpadding, hr
// size ...) are read by PresentationalElements.
const char* const kDefaultStyleSheet = R"css(
html { display: block; }
head, title, meta, link, style, script, template, base,
iframe, frame, frameset, object, embed, applet, param, audio, video, source, track,
canvas, map, area, input[type=hidden], datalist, [hidden] { display: none; }

body { display: block; margin: 8px; line-height: normal; color: black; }
address, article, aside, blockquote, center, dd, details, dialog, dir, div, dl, dt, fieldset,
figcaption, figure, footer, form, header, hgroup, hr, legend, main, menu, nav, noscript, ol, p,
pre, section, summary, ul, h1, h2, h3, h4, h5, h6 { display: block; }

p, dl, blockquote, figure, pre, ul, ol, menu, dir { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }

ul, ol, menu, dir { padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
ul ul ul, ol ol ul, ol ul ul, ul ol ul { list-style-type: square; }
ul ul, ul ol, ol ol, ol ul { margin-top: 0; margin-bottom: 0; }
li { display: list-item; }

hr { border-style: inset; border-width: 1px; border-color: #a0a0a0; margin: 0.5em auto; }
pre, code, kbd, samp, tt, xmp, listing, plaintext { font-family: monospace; font-size: 0.8125em; }
pre code, pre kbd, pre samp, pre tt { font-size: 1em; }
pre, xmp, listing, plaintext { white-space: pre; }
center { text-align: center; }

b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
big { font-size: 1.2em; }
small, sub, sup { font-size: 0.83em; }
sub { position: relative; top: 0.25em; }
sup { position: relative; bottom: 0.4em; }
br { display: block; }
nobr { white-space: nowrap; }
a:link, a[href] { color: #0645ad; text-decoration: underline; }
img { display: inline-block; }

table { display: table; border-collapse: separate; border-spacing: 2px; }
caption { display: table-caption; text-align: center; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
col { display: table-column; }
colgroup { display: table-column-group; }
)css";

}  // namespace ui::web
