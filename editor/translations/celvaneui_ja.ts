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
</context>
</TS>
