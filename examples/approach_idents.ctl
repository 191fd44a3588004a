// Compiles the example's approaches into the database, makes an image that carries them and lists
// its airports. At debug level 32 (-d 32) the listing writes the image's approach idents, one a
// line, to apidgen.txt in the working folder; ambrelo -D marks them against the database. From
// the folder that holds the example's database (after create_image.ctl):
//   cd run && ../build/bin/brondel --headless -d 32 -F ../examples/approach_idents.ctl
Line=1
Message=Compiling the example's approaches
Mode=CompileAPR
Filename=../examples/puget_apr.txt
GO=1
Line=2
Message=Making the image puget_apr.img
Mode=CreateImage
Filename=puget_apr.img
Title=PUGET SOUND
GO=1
Line=3
Mode=List
Section=APT
Filename=puget_apr.img
GO=1
