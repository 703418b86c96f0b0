<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>MainWindow</name>
    <message>
        <source>Copy Sequence</source>
        <translation>シーケンスをコピーする</translation>
    </message>
    <message>
        <source>Paste Sequence</source>
        <translation>シーケンスを貼り付ける</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>マップ</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>プロパティ</translation>
    </message>
    <message>
        <source>Show Presets</source>
        <translation>プリセットを表示</translation>
    </message>
    <message>
        <source>Vanto Celvane </source>
        <translation>プロパティ</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>再生</translation>
    </message>
    <message>
        <source>Play / Pause</source>
        <translation>再生 / 一時停止</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>元に戻す</translation>
    </message>
    <message>
        <source>These are global properties of the cloud layer, and are not time-dependent.</source>
        <translation>雲レイヤー全体のプロパティで、時間に依存しません。</translation>
    </message>
    <message>
        <source>Properties of the selected sky keyframe/s. Changing these values affects all selected keyframes.</source>
        <translation>選択した空のキーフレームのプロパティ。値を変えると選択したすべてのキーフレームが変わります。</translation>
    </message>
    <message>
        <source>Orvelle</source>
        <translation>Orvelle</translation>
    </message>
    <message>
        <source>Ctrl+Z</source>
        <translation>Ctrl+Z</translation>
    </message>
    <message>
        <source>Properties of the sky and atmosphere - these are properties that are not time-dependent.</source>
        <translation>空と大気のプロパティで、時間に依存しません。</translation>
    </message>
    <message>
        <source>This is the timeline. The Sky row shows sky keyframes, the Cloud row shows cloud keyframes.</source>
        <translation>タイムラインです。「空」の行は空のキーフレーム、「雲」の行は雲のキーフレームを示します。</translation>
    </message>
    <message>
        <source>Drag the bottom row to move the timeline.</source>
        <translation>一番下の行をドラッグするとタイムラインが動きます。</translation>
    </message>
    <message>
        <source>Drag the red time marker by its grey handle to change the current time.</source>
        <translation>赤い時刻マーカーを灰色のつまみでドラッグすると現在の時刻が変わります。</translation>
    </message>
    <message>
        <source>Zoom in and out with the mouse wheel.</source>
        <translation>マウスホイールで拡大と縮小ができます。</translation>
    </message>
    <message>
        <source>Click on a keyframe to select, shift-click to select more than one, or box-select.</source>
        <translation>キーフレームをクリックで選択、Shift+クリックで複数選択、または枠で囲んで選択します。</translation>
    </message>
    <message>
        <source>Drag a selected keyframe to change its time.</source>
        <translation>選択したキーフレームをドラッグすると時刻が変わります。</translation>
    </message>
    <message>
        <source>When keyframes are selected you can edit their properties in the Properties window.</source>
        <translation>キーフレームを選択すると、プロパティ ウィンドウでそのプロパティを編集できます。</translation>
    </message>
</context>
</TS>
