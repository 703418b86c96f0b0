<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>vanto::palavex::SkyTimelineWidget</name>
    <message>
        <source>Sky</source>
        <translation>空</translation>
    </message>
    <message>
        <source>Clouds</source>
        <translation>雲</translation>
    </message>
    <message>
        <source>2D Clouds</source>
        <translation>2D 雲</translation>
    </message>
    <message>
        <source>Storms</source>
        <translation>嵐</translation>
    </message>
    <message>
        <source>Add sky keyframe</source>
        <translation>空のキーフレームを追加</translation>
    </message>
    <message>
        <source>Add cloud keyframe</source>
        <translation>雲のキーフレームを追加</translation>
    </message>
    <message>
        <source>Add storm</source>
        <translation>嵐を追加</translation>
    </message>
    <message>
        <source>Delete selected</source>
        <translation>選択を削除</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::SkyEditWidget</name>
    <message>
        <source>Sky</source>
        <translation>空</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::CloudLayerEditWidget</name>
    <message>
        <source>Cloud layer</source>
        <translation>雲レイヤー</translation>
    </message>
    <message>
        <source>2D cloud layer</source>
        <translation>2D 雲レイヤー</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::KeyframeEditWidget</name>
    <message>
        <source>Sky keyframes</source>
        <translation>空のキーフレーム</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::CloudKeyframeEditWidget</name>
    <message>
        <source>Cloud keyframes</source>
        <translation>雲のキーフレーム</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::LightningWidget</name>
    <message>
        <source>Storm</source>
        <translation>嵐</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::QPresetsWidget</name>
    <message>
        <source>Apply</source>
        <translation>適用</translation>
    </message>
    <message>
        <source>Save as preset...</source>
        <translation>プリセットとして保存...</translation>
    </message>
    <message>
        <source>Clear day</source>
        <translation>快晴</translation>
    </message>
    <message>
        <source>Fair weather</source>
        <translation>晴れ</translation>
    </message>
    <message>
        <source>Overcast</source>
        <translation>曇り</translation>
    </message>
    <message>
        <source>Save preset</source>
        <translation>プリセットを保存</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::KeyframeMapWidget</name>
    <message>
        <source>N ↑  %1 km across</source>
        <translation>北 ↑  幅 %1 km</translation>
    </message>
</context>
</TS>
