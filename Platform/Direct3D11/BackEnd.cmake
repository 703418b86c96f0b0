# The Direct3D 11 back end, built only for Windows, over the Windows headers
# and import libraries of the cross compiler.
vanto_objects(vanto_dx11 DIRS Platform/Direct3D11 LIBS vanto_crossplatform d3d11 dxguid)
target_compile_definitions(vanto_dx11 PUBLIC VANTO_WITH_D3D11=1)
list(APPEND VANTO_BACK_ENDS vanto_dx11)
