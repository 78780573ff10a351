/*
 * Returns the HTML of the service's landing page, which describes it in Chinese and English and
 * offers a form for /parse.php. The hidden flag and format fields give the query the shape
 * /parse.php is called with. The script replaces normal submission with a fetch and shows the
 * response text, or the error, in the pre element. Without the script, the browser submits the
 * form as a plain GET.
 */
#include "resolver/HomePage.h"

const std::string& HomePageHtml() {
  // The page is built on the first call (C++ runs the initializer once) and lives for the whole
  // process, so callers may keep the returned reference.
  static const std::string Page = R"html(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<title>Velmora 视频地址解析服务 / video address resolver</title>
<style>
body { font-family: sans-serif; max-width: 46em; margin: 2em auto; padding: 0 1em; line-height: 1.5; }
input[type=url] { width: 100%; box-sizing: border-box; padding: .4em; }
pre { background: #f4f4f4; padding: .8em; white-space: pre-wrap; word-break: break-all; }
</style>
</head>
<body>
<h1>Velmora 视频地址解析服务</h1>
<p>本服务为 Velmora 查找网页背后的视频文件：把网页地址交给 <code>/parse.php</code>，
它读取该网页，按页面顺序列出其中的视频文件（不重复），每个文件一条记录。
https 文件经由本服务转发，因为 Velmora 只会说纯 HTTP。</p>
<p>能识别的内容：<code>&lt;video&gt;</code> 元素（src、data-src、data-video-src 或第一个
<code>&lt;source&gt;</code>）、og:video 与 twitter:player:stream 元数据、JSON-LD 中的
VideoObject（contentUrl），以及指向视频文件（.mp4 .webm .flv .mov .mkv 等）的链接；
地址本身就是视频文件时也可以。</p>
<h2>Video address resolver</h2>
<p>This service finds the video files behind a web page for Velmora: give a page address to
<code>/parse.php</code> and it reads the page and lists its video files in page order, each
once, one record per file. https files are relayed through this service, since Velmora
speaks plain HTTP only.</p>
<p>It understands <code>&lt;video&gt;</code> elements (src, data-src, data-video-src or the
first <code>&lt;source&gt;</code>), og:video and twitter:player:stream meta tags, JSON-LD
VideoObject items (contentUrl), and links to video files (.mp4 .webm .flv .mov .mkv and
more); an address that is itself a video file works too.</p>
<form id="f" action="/parse.php" method="get">
<input type="hidden" name="flag" value=""><input type="hidden" name="format" value="">
<label for="kw">网页地址 / page address</label>
<input type="url" id="kw" name="kw" required placeholder="http://example.com/video.html">
<p><button type="submit">解析 / Resolve</button></p>
</form>
<pre id="out"></pre>
<script>
document.getElementById('f').addEventListener('submit', function (e) {
  e.preventDefault();
  var out = document.getElementById('out');
  out.textContent = '…';
  fetch('/parse.php?flag=&format=&kw=' + document.getElementById('kw').value)
    .then(function (r) { return r.text(); })
    .then(function (t) { out.textContent = t; })
    .catch(function (err) { out.textContent = String(err); });
});
</script>
</body>
</html>
)html";
  return Page;
}
