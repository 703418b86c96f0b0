<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>MainWindow</name>
    <message>
        <source>Copy Sequence</source>
        <translation>시퀀스 복사</translation>
    </message>
    <message>
        <source>Paste Sequence</source>
        <translation>시퀀스 붙여넣기</translation>
    </message>
    <message>
        <source>Map</source>
        <translation>지도</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>속성</translation>
    </message>
    <message>
        <source>Show Presets</source>
        <translation>프리셋 표시</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>재생</translation>
    </message>
    <message>
        <source>Play / Pause</source>
        <translation>재생 / 일시 정지</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>실행 취소</translation>
    </message>
    <message>
        <source>These are global properties of the cloud layer, and are not time-dependent.</source>
        <translation>구름 레이어 전체의 속성이며 시간에 따라 변하지 않습니다.</translation>
    </message>
    <message>
        <source>Properties of the selected sky keyframe/s. Changing these values affects all selected keyframes.</source>
        <translation>선택한 하늘 키프레임의 속성입니다. 값을 바꾸면 선택한 모든 키프레임이 바뀝니다.</translation>
    </message>
</context>
</TS>
