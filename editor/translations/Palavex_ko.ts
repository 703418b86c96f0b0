<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>vanto::palavex::SkyTimelineWidget</name>
    <message>
        <source>Sky</source>
        <translation>하늘</translation>
    </message>
    <message>
        <source>Clouds</source>
        <translation>구름</translation>
    </message>
    <message>
        <source>2D Clouds</source>
        <translation>2D 구름</translation>
    </message>
    <message>
        <source>Storms</source>
        <translation>폭풍</translation>
    </message>
    <message>
        <source>Add sky keyframe</source>
        <translation>하늘 키프레임 추가</translation>
    </message>
    <message>
        <source>Add cloud keyframe</source>
        <translation>구름 키프레임 추가</translation>
    </message>
    <message>
        <source>Add storm</source>
        <translation>폭풍 추가</translation>
    </message>
    <message>
        <source>Delete selected</source>
        <translation>선택 삭제</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::SkyEditWidget</name>
    <message>
        <source>Sky</source>
        <translation>하늘</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::CloudLayerEditWidget</name>
    <message>
        <source>Cloud layer</source>
        <translation>구름 레이어</translation>
    </message>
    <message>
        <source>2D cloud layer</source>
        <translation>2D 구름 레이어</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::KeyframeEditWidget</name>
    <message>
        <source>Sky keyframes</source>
        <translation>하늘 키프레임</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::CloudKeyframeEditWidget</name>
    <message>
        <source>Cloud keyframes</source>
        <translation>구름 키프레임</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::LightningWidget</name>
    <message>
        <source>Storm</source>
        <translation>폭풍</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::QPresetsWidget</name>
    <message>
        <source>Apply</source>
        <translation>적용</translation>
    </message>
    <message>
        <source>Save as preset...</source>
        <translation>프리셋으로 저장...</translation>
    </message>
    <message>
        <source>Clear day</source>
        <translation>맑은 날</translation>
    </message>
    <message>
        <source>Fair weather</source>
        <translation>좋은 날씨</translation>
    </message>
    <message>
        <source>Overcast</source>
        <translation>흐림</translation>
    </message>
    <message>
        <source>Save preset</source>
        <translation>프리셋 저장</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>이름</translation>
    </message>
</context>
<context>
    <name>vanto::palavex::KeyframeMapWidget</name>
    <message>
        <source>N ↑  %1 km across</source>
        <translation>북 ↑  폭 %1 km</translation>
    </message>
</context>
</TS>
